// The Telnet codec of a network port: data bytes apart from commands, and the client's options.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindle::telnet {

using Bytes = std::vector<std::uint8_t>;

// The command bytes that follow IAC.
constexpr std::uint8_t SE = 240;
constexpr std::uint8_t NOP = 241;
constexpr std::uint8_t DM = 242;
constexpr std::uint8_t GA = 249;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t IAC = 255;

// The options the link speaks of.
constexpr std::uint8_t OPT_BINARY = 0;
constexpr std::uint8_t OPT_ECHO = 1;
constexpr std::uint8_t OPT_SGA = 3; // suppress go-ahead
constexpr std::uint8_t OPT_COMPORT = 44;

// What the server said besides data.
struct Event {
    enum class Kind {
        command,        // IAC and a command byte without arguments (NOP, GA, ...)
        negotiation,    // IAC WILL/WONT/DO/DONT option
        subnegotiation, // IAC SB option ... IAC SE, with the bytes between as data
    };
    Kind kind = Kind::command;
    std::uint8_t command = 0; // the byte after IAC: SB for a subnegotiation
    std::uint8_t option = 0;
    Bytes data; // a subnegotiation's bytes, IAC IAC read back as one 255

    bool operator==(const Event&) const = default;
};

// Reads the server's byte stream: data bytes out, commands, negotiations and subnegotiations
// parsed apart. It keeps its state from chunk to chunk, so the stream may be split anywhere,
// inside a command as well.
class Decoder {
public:
    // Appends the data bytes of the chunk to data and what else it held to events.
    void feed(const std::uint8_t* bytes, std::size_t size, Bytes& data, std::vector<Event>& events);
    // Forgets a command cut off by the end of the last stream.
    void reset();

    // The most bytes kept of one subnegotiation; the rest of a longer one is dropped, so a
    // server that never ends one cannot grow the buffer without bound.
    static constexpr std::size_t subnegotiationlimit = 256;

private:
    enum class State { data, iac, verb, sboption, sbdata, sbiac };
    State state_ = State::data;
    std::uint8_t verb_ = 0;
    Event sub_;
};

// Appends the data bytes with each 255 doubled, as they go on the wire.
void appendescaped(Bytes& out, const std::uint8_t* bytes, std::size_t size);
// IAC verb option.
Bytes negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, with 255 doubled in the payload.
Bytes subnegotiation(std::uint8_t option, const Bytes& payload);

// The client's side of option negotiation: it offers and asks for the options the link wants
// (binary both ways, no go-ahead both ways and, for line settings, the COM port option on its
// own side) and refuses every other. A request that would change nothing is not answered, so
// two sides never loop.
class Negotiator {
public:
    // The opening offers and requests.
    Bytes start(bool comport);
    // The answer to one negotiation of the server's; empty when none is due.
    Bytes answer(std::uint8_t verb, std::uint8_t option);

    // The option is in effect on the client's side (the server said DO), or on the server's
    // (it said WILL).
    bool local(std::uint8_t option) const { return local_[option] == State::yes; }
    bool remote(std::uint8_t option) const { return remote_[option] == State::yes; }
    // The server refused the option on the client's side after the client asked for it.
    bool refusedlocal(std::uint8_t option) const { return refused_[option]; }

private:
    enum class State : std::uint8_t { no, asked, yes };
    bool wantlocal(std::uint8_t option) const;
    bool wantremote(std::uint8_t option) const;

    bool comport_ = false;
    std::array<State, 256> local_{};
    std::array<State, 256> remote_{};
    std::array<bool, 256> refused_{};
};

} // namespace quindle::telnet
