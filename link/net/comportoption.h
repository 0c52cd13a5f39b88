// The COM port control option of Telnet (RFC 2217): the link's line settings asked of the
// server, and the server's replies read as confirmations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telnetcodec.h"

namespace quindle::comport {

using telnet::Bytes;

// The client's commands; the server answers each with the same command plus replyoffset.
constexpr std::uint8_t SETBAUDRATE = 1;
constexpr std::uint8_t SETDATASIZE = 2;
constexpr std::uint8_t SETPARITY = 3;
constexpr std::uint8_t SETSTOPSIZE = 4;
constexpr std::uint8_t SETCONTROL = 5;
constexpr std::uint8_t replyoffset = 100;

// The values the link asks for.
constexpr std::uint8_t parity_none = 1;
constexpr std::uint8_t stopsize_one = 1;
constexpr std::uint8_t control_noflow = 1; // outbound (and so both ways) without flow control
constexpr std::uint8_t control_dtr_on = 8;

// The settings the link asks for, in the order they are sent.
enum class Setting { baudrate, datasize, parity, stopsize, flowcontrol, dtr };

struct Request {
    Setting setting;
    std::uint8_t command;
    Bytes value; // the value bytes as the command carries them, before 255 is doubled
};

// The six requests of the link: the baud rate (four bytes, most significant first), 8 data
// bits, no parity, 1 stop bit, no flow control and DTR on.
std::vector<Request> linerequests(std::uint32_t baud);
// The request on the wire: IAC SB OPT_COMPORT command value IAC SE.
Bytes encode(const Request& request);

// The setting as a text for the lines: "19200 baud", "8 data bits", "no flow control", ...
std::string describe(const Request& request);

// What the server has confirmed of the requests.
class Confirmations {
public:
    explicit Confirmations(std::vector<Request> requests = {});

    // Reads one subnegotiation of the COM port option from the server; true when it answered
    // one of the requests (with the value asked for or another one).
    bool take(const Bytes& payload);
    // Every request was answered with the value it asked for.
    bool all() const;
    // The requests not confirmed: unanswered, or answered with another value.
    std::vector<Request> unconfirmed() const;
    // The value the server answered a request's setting with; none while it has not.
    const std::optional<Bytes>& reply(Setting setting) const;
    // Any reply at all came.
    bool anyreply() const { return anyreply_; }

private:
    std::vector<Request> requests_;
    std::vector<std::optional<Bytes>> replies_;
    bool anyreply_ = false;
};

// "8 data bits" for a reply's value of a request's setting, for a line that names what the
// server set instead.
std::string describevalue(Setting setting, const Bytes& value);

} // namespace quindle::comport
