// What an ending signal's handler needs to leave an open port as it was found.
#pragma once

#include <string>
#include <termios.h>

namespace quindle {

// One open port's record in a fixed table that a signal handler may read at any moment: the
// descriptor, the line settings found at the open, whether the exclusive mode is ours, and
// the lock file's path in a buffer of its own. The driver fills it as it takes the port and
// clears it before it lets go, so the handler only ever sees a port still held. A driver
// that finds the table full works as before, without the handler's help.
class PortRescue {
public:
    PortRescue();
    ~PortRescue();
    PortRescue(const PortRescue&) = delete;
    PortRescue& operator=(const PortRescue&) = delete;

    // The device is open on fd with these line settings found; exclusive mode not yet ours.
    void port(int fd, const termios& found);
    // Whether the exclusive mode on the recorded port was set by us.
    void exclusive(bool ours);
    // The port is about to be closed, its settings already put back.
    void noport();
    // The lock file held for the port; a path too long for the buffer is not recorded.
    void lock(const std::string& path);
    // The lock file is about to be removed.
    void nolock();

private:
    int slot_ = -1;
};

// Async-signal-safe (tcsetattr, ioctl, open, read, close, unlink, getpid only): puts back the
// found line settings of every recorded port, clears the exclusive mode where it is ours and
// removes every recorded lock file that still names this process. For the handler of a
// signal that ends the program before the window could close the link in order.
void rescueports();

} // namespace quindle
