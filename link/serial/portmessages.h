// The lines that tell why a port did not open, or that its device went and came back.
#pragma once

#include <string>

#include "portlock.h"

namespace quindle {

// The port as the user named it: a COM name with the device it opens, or a typed path.
struct PortNames {
    std::string port;   // "COM1", or the typed path itself
    std::string device; // the device opened for it
    bool typed = false; // the user typed the device path
};

// Each line starts with "quindle: " and has no newline at its end.
namespace portline {

// The port names no device: a text that is neither an item nor a path.
std::string nosuchport(const std::string& text);
// The line speed has no termios code.
std::string badspeed(const PortNames& names, int baud);
// The device could not be opened (or reached): the system's reason and the likely fix.
std::string cannotopen(const PortNames& names, int error);
// Another program uses the device: the holder where known, otherwise how it was found.
std::string inuse(const PortNames& names, const PortUser& user);
std::string inuselocked(const PortNames& names, const std::string& lockfile);
std::string inuseexclusive(const PortNames& names);
std::string inuseflock(const PortNames& names);
// The device opened but is no terminal, or refused the link's line settings.
std::string nolinesettings(const PortNames& names, int error);
// The search for other programs on the device ran out of time after milliseconds, with
// processes looked at; the open goes on. Not a failure.
std::string searchcut(const PortNames& names, long milliseconds, int processes);
// The device went away while the link was open, and came back.
std::string lost(const PortNames& names);
std::string back(const PortNames& names);

} // namespace portline

} // namespace quindle
