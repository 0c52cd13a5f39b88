// The pseudo-terminal pair that stands in for the serial line, and the symlink naming it.
#pragma once

#include <string>

namespace quindle::simboard {

// The master side is the board's end of the line. The simulator keeps a descriptor of the
// slave open itself: the master then never sees a hang-up while the PC has the port closed,
// the slave's raw settings last across the PC's opens, and the bytes waiting for the PC can be
// counted and dropped.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Opens a raw pair at 19200 baud with a non-blocking master; the message on failure.
    std::string open();

    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slavepath() const { return slavepath_; }

    // Bytes written by the board that the PC has not read yet.
    int unread() const;
    void dropunread();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavepath_;
};

// A symlink to the slave device that goes away with the simulator.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink() { remove(); }

    // Makes path a symlink to target, replacing a symlink already there but nothing else; the
    // message on failure.
    std::string make(const std::string& path, const std::string& target);
    // Removes the symlink unless something else has taken its place since.
    void remove();

private:
    std::string path_;
    std::string target_;
};

} // namespace quindle::simboard
