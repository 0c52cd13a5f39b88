// The COM port control option: the requests of the link's line settings and their replies.
#include "comportoption.h"

namespace quindle::comport {

namespace {

// The setting a SET-CONTROL value speaks of: outbound flow control (1 to 3, and 17 to 19 for
// flow on DCD, DTR or DSR), the DTR line (7 to 9), or another one (break, RTS, inbound flow).
std::optional<Setting> controlsetting(std::uint8_t value) {
    if ((value >= 1 && value <= 3) || (value >= 17 && value <= 19))
        return Setting::flowcontrol;
    if (value >= 7 && value <= 9)
        return Setting::dtr;
    return std::nullopt;
}

// Maps a server reply to the setting it answers. The length check comes first: a reply whose value
// has the wrong size gives no setting, so take drops it and the request stays unanswered. The case
// labels are the client's commands plus 100, so 101 answers SETBAUDRATE.
std::optional<Setting> replysetting(std::uint8_t command, const Bytes& value) {
    switch (command) {
    case SETBAUDRATE + replyoffset:
        return value.size() == 4 ? std::optional(Setting::baudrate) : std::nullopt;
    case SETDATASIZE + replyoffset:
        return value.size() == 1 ? std::optional(Setting::datasize) : std::nullopt;
    case SETPARITY + replyoffset:
        return value.size() == 1 ? std::optional(Setting::parity) : std::nullopt;
    case SETSTOPSIZE + replyoffset:
        return value.size() == 1 ? std::optional(Setting::stopsize) : std::nullopt;
    case SETCONTROL + replyoffset:
        // Flow control and DTR share one command, so only the value tells them apart: 1 answers
        // the flow control request, while 8 or 9 answers the DTR request. The size test before it
        // guarantees that value[0] exists.
        return value.size() == 1 ? controlsetting(value[0]) : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<Request> linerequests(std::uint32_t baud) {
    // Each cast keeps the low eight bits of the shifted rate: 19200 is 0x4B00, which gives the
    // bytes 0, 0, 75, 0.
    const Bytes rate{std::uint8_t(baud >> 24), std::uint8_t(baud >> 16), std::uint8_t(baud >> 8),
                     std::uint8_t(baud)};
    // Each setting appears once here, which lets Confirmations look a request up by its setting
    // alone.
    return {
        {Setting::baudrate, SETBAUDRATE, rate},
        {Setting::datasize, SETDATASIZE, {8}},
        {Setting::parity, SETPARITY, {parity_none}},
        {Setting::stopsize, SETSTOPSIZE, {stopsize_one}},
        {Setting::flowcontrol, SETCONTROL, {control_noflow}},
        {Setting::dtr, SETCONTROL, {control_dtr_on}},
    };
}

Bytes encode(const Request& request) {
    Bytes payload;
    payload.reserve(1 + request.value.size());
    payload.push_back(request.command);
    for (const std::uint8_t b : request.value)
        payload.push_back(b);
    return telnet::subnegotiation(telnet::OPT_COMPORT, payload);
}

std::string describevalue(Setting setting, const Bytes& value) {
    // An empty value reads as 0 instead of touching value[0], so the one-byte settings below can
    // be described without a size check.
    const unsigned v = value.empty() ? 0 : value[0];
    switch (setting) {
    case Setting::baudrate:
        if (value.size() != 4)
            return "a baud rate";
        // The bytes are widened before the shift, since a byte promoted to int and shifted by 24
        // could overflow it. The bytes 0, 0, 75, 0 give 75 * 256 = 19200.
        return std::to_string(std::uint32_t(value[0]) << 24 | std::uint32_t(value[1]) << 16 |
                              std::uint32_t(value[2]) << 8 | std::uint32_t(value[3])) +
               " baud";
    case Setting::datasize:
        return std::to_string(v) + " data bits";
    case Setting::parity: {
        static const char* const names[] = {"parity",      "no parity",   "odd parity",
                                            "even parity", "mark parity", "space parity"};
        return v < 6 ? names[v] : "parity " + std::to_string(v);
    }
    case Setting::stopsize:
        // The value is a code and not a count: 3 stands for one and a half stop bits.
        return v == 1   ? "1 stop bit"
               : v == 2 ? "2 stop bits"
               : v == 3 ? "1.5 stop bits"
                        : "stop size " + std::to_string(v);
    case Setting::flowcontrol:
        switch (v) {
        case 1:
            return "no flow control";
        case 2:
            return "XON/XOFF flow control";
        case 3:
            return "RTS/CTS flow control";
        default:
            return "flow control " + std::to_string(v);
        }
    case Setting::dtr:
        return v == 8 ? "DTR on" : v == 9 ? "DTR off" : "DTR " + std::to_string(v);
    }
    return {};
}

std::string describe(const Request& request) {
    return describevalue(request.setting, request.value);
}

// The reply slots are sized from the member requests_, since the parameter has been moved from by
// then. This relies on requests_ being declared before replies_.
Confirmations::Confirmations(std::vector<Request> requests)
    : requests_(std::move(requests)), replies_(requests_.size()) {}

bool Confirmations::take(const Bytes& payload) {
    if (payload.empty())
        return false;
    const Bytes value(payload.begin() + 1, payload.end());
    const std::optional<Setting> setting = replysetting(payload[0], value);
    if (!setting)
        return false;
    bool answered = false;
    // A later reply to the same setting replaces the earlier one, so a setting once confirmed can
    // become unconfirmed again.
    for (std::size_t i = 0; i < requests_.size(); ++i)
        if (requests_[i].setting == *setting) {
            replies_[i] = value;
            answered = true;
        }
    anyreply_ = anyreply_ || answered;
    return answered;
}

// With no requests, as after default construction, this is true at once.
bool Confirmations::all() const {
    return unconfirmed().empty();
}

std::vector<Request> Confirmations::unconfirmed() const {
    std::vector<Request> out;
    for (std::size_t i = 0; i < requests_.size(); ++i)
        if (!replies_[i] || *replies_[i] != requests_[i].value)
            out.push_back(requests_[i]);
    return out;
}

// Returns a reference into replies_, so a later take can change what the caller sees. The static
// empty value gives a setting without a request something lasting to refer to.
const std::optional<Bytes>& Confirmations::reply(Setting setting) const {
    static const std::optional<Bytes> none;
    for (std::size_t i = 0; i < requests_.size(); ++i)
        if (requests_[i].setting == setting)
            return replies_[i];
    return none;
}

} // namespace quindle::comport
