// The failure lines of the serial port: what happened, the system's reason, the likely fix.
#include "portmessages.h"

#include <cerrno>
#include <cstring>

namespace quindle::portline {

namespace {

const char* const adapterhint = "a USB adapter is usually /dev/ttyUSB0";

std::string reason(int error) {
    // The system's text for ENOTTY speaks of ioctls; what it means here is this.
    if (error == ENOTTY)
        return "not a terminal";
    // The text is copied into the returned string at once, because a later strerror call may
    // overwrite the buffer it points to.
    return std::strerror(error);
}

// Gives the hint without brackets, and an empty string for an error that has none; cannotopen
// relies on that to leave the brackets out.
std::string fix(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such device; is the adapter plugged in? It is usually /dev/ttyUSB0 or "
               "/dev/ttyACM0";
    case EACCES:
    case EPERM:
        return "add your user to the dialout group: sudo adduser $USER dialout, then log in again";
    case EIO:
    case ENXIO:
    case ENODEV:
        // The std::string is needed here: two plain character pointers cannot be joined with +.
        return std::string("no serial hardware behind this port; ") + adapterhint;
    case EBUSY:
        return "another program holds it in exclusive mode; close that program";
    default:
        return {};
    }
}

// What the holder's name says about the remedy: the desktop services that take adapters.
std::string holderfix(const std::string& name) {
    // The match is exact and case-sensitive, on the name programname read with its trailing
    // newline removed. Unlike fix, the result carries its own leading space and brackets, so inuse
    // can append it untested.
    if (name == "brltty")
        return " (brltty takes some USB adapters for braille displays: sudo apt remove brltty)";
    if (name == "ModemManager")
        return " (ModemManager probes new serial devices for a few seconds; wait, or "
               "sudo systemctl stop ModemManager)";
    return {};
}

// "quindle: COM2: /dev/ttyUSB0" or, for a typed path, "quindle: /dev/ttyUSB0".
std::string subject(const PortNames& n) {
    // For a typed path the port text is itself the device path, so the device is not repeated.
    return n.typed ? "quindle: " + n.port : "quindle: " + n.port + ": " + n.device;
}

} // namespace

std::string nosuchport(const std::string& text) {
    const std::string choose = "(choose COM1 to COM8, or type a device path such as /dev/ttyUSB0)";
    if (text.empty())
        return "quindle: no port chosen " + choose;
    return "quindle: " + text + ": no such port " + choose;
}

std::string badspeed(const PortNames& n, int baud) {
    return subject(n) + ": " + std::to_string(baud) + " baud cannot be set";
}

// With port COM2, device /dev/ttyUSB0 and ENODEV the line reads "quindle: COM2: cannot open
// /dev/ttyUSB0: No such device (no serial hardware behind this port; ...)".
std::string cannotopen(const PortNames& n, int error) {
    std::string line =
        n.typed ? "quindle: " + n.port + ": cannot open: " + reason(error)
                : "quindle: " + n.port + ": cannot open " + n.device + ": " + reason(error);
    if (const std::string f = fix(error); !f.empty())
        line += " (" + f + ")";
    return line;
}

// The PID is printed as given, so the holder must be known: PortLock::take can refuse with pid 0,
// and that would show as "(pid 0)". inuselocked names the lock file and needs no holder. An empty
// name still gives a usable line, such as "in use by another program (pid 812)".
std::string inuse(const PortNames& n, const PortUser& user) {
    const std::string who = user.name.empty() ? "another program" : user.name;
    return subject(n) + " is in use by " + who + " (pid " + std::to_string(user.pid) + ")" +
           holderfix(user.name);
}

std::string inuselocked(const PortNames& n, const std::string& lockfile) {
    return subject(n) + " is locked by " + lockfile +
           " (remove that file if no program uses the port)";
}

std::string inuseexclusive(const PortNames& n) {
    return subject(n) + " is in use by another program, which holds it in exclusive mode";
}

std::string inuseflock(const PortNames& n) {
    return subject(n) + " is in use by another program, which holds a lock on it";
}

// Only the reason is given, without a hint from fix; ENOTTY reads "not a terminal" here too.
std::string nolinesettings(const PortNames& n, int error) {
    if (n.typed)
        return "quindle: " + n.port + ": line settings cannot be applied: " + reason(error);
    return "quindle: " + n.port + ": line settings cannot be applied to " + n.device + ": " +
           reason(error);
}

// In an OpenerSearch, processes counts only those whose descriptor folder could be opened, so
// other users' processes that were skipped are not in the number.
std::string searchcut(const PortNames& n, long milliseconds, int processes) {
    return subject(n) + ": the search for other programs using it was cut short after " +
           std::to_string(milliseconds) + " ms (" + std::to_string(processes) +
           " processes looked at)";
}

std::string lost(const PortNames& n) {
    return subject(n) + " is gone; the link waits for it to come back";
}

std::string back(const PortNames& n) {
    return subject(n) + " is back";
}

} // namespace quindle::portline
