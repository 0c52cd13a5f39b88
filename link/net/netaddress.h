// The names of network ports: "tcp://HOST:PORT" for a raw byte stream, "rfc2217://HOST:PORT"
// for Telnet with the COM port control option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindle {

struct NetAddress {
    enum class Mode { raw, rfc2217 };
    Mode mode = Mode::raw;
    std::string host; // a name, an IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 0;
};

// True when the name starts with "tcp://" or "rfc2217://": it names a network port, well
// formed or not.
bool isnetworkname(std::string_view name);
// The address of a well formed name: a host of letters, digits, '-', '.' or '_' (or an IPv6
// address in brackets) and a port of 1 to 65535, with nothing after them; none otherwise.
std::optional<NetAddress> parsenetaddress(std::string_view name);

} // namespace quindle
