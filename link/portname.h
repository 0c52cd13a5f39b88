// How a port's name as the user gives it becomes the port's number, device path and text.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commport.h"

namespace quindle {

// The port number of "COM1".."COM8" in any case (0..7), or nothing for any other name.
inline std::optional<std::uint8_t> comnumber(std::string_view name) {
    if (name.size() != 4 || name[3] < '1' || name[3] > '8')
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return std::nullopt;
    return std::uint8_t(name[3] - '1');
}

// Points the port at a name as the user gave it, in the window's port box or on a command line:
// a COM name opens its number, and any other name goes to the driver as it is, as the device
// path, for the driver to open or to refuse (a driver of network ports knows its addresses by
// their names). The port's text is the name as given, for its failure lines.
inline void nameport(TCommPortDriverBase& port, const std::string& name) {
    const std::optional<std::uint8_t> number = comnumber(name);
    // 255 names no port: an empty name then fails as a name that is no port.
    port.ComPort = number.value_or(std::uint8_t(255));
    port.DevicePath = number ? std::string() : name;
    port.PortText = name;
}

} // namespace quindle
