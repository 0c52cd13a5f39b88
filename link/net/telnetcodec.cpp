// The Telnet codec: a byte-at-a-time state machine for the server's stream, and the client's
// answers to option negotiation.
#include "telnetcodec.h"

namespace quindle::telnet {

// Splits a Telnet stream into data bytes and events, builds the escaped sequences sent back, and
// decides the reply to each option request. feed moves one state per byte and keeps the state, the
// pending verb and the partial subnegotiation in members, so a later call resumes where the last
// ended. It appends to data and events without clearing them. Negotiator is separate from the
// decoder: a caller passes a negotiation event's verb and option to answer, after start has set
// the option tables.
void Decoder::feed(const std::uint8_t* bytes, std::size_t size, Bytes& data,
                   std::vector<Event>& events) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
        case State::data:
            if (b == IAC)
                state_ = State::iac;
            else
                data.push_back(b);
            break;
        case State::iac:
            if (b == IAC) {
                data.push_back(IAC);
                state_ = State::data;
            } else if (b >= WILL) {
                // With 255 handled above, this range holds just 251 to 254, the four verbs that
                // take an option byte.
                verb_ = b;
                state_ = State::verb;
            } else if (b == SB) {
                state_ = State::sboption;
            } else {
                // SE out of a subnegotiation counts as a command too: nothing is lost by it.
                events.push_back({Event::Kind::command, b, 0, {}});
                state_ = State::data;
            }
            break;
        case State::verb:
            events.push_back({Event::Kind::negotiation, verb_, b, {}});
            state_ = State::data;
            break;
        case State::sboption:
            sub_ = {Event::Kind::subnegotiation, SB, b, {}};
            state_ = State::sbdata;
            break;
        case State::sbdata:
            // IAC is tested before the limit, so the end of an overlong subnegotiation is still
            // found while its excess bytes are dropped.
            if (b == IAC)
                state_ = State::sbiac;
            else if (sub_.data.size() < subnegotiationlimit)
                sub_.data.push_back(b);
            break;
        case State::sbiac:
            if (b == IAC) {
                if (sub_.data.size() < subnegotiationlimit)
                    sub_.data.push_back(IAC);
                state_ = State::sbdata;
            } else if (b == SE) {
                events.push_back(std::move(sub_));
                // The move leaves sub_ in an unspecified state, so it is set afresh.
                sub_ = {};
                state_ = State::data;
            } else {
                // A command inside a subnegotiation ends it unfinished; the command itself is
                // read as one, so a server's broken subnegotiation swallows no data after it.
                sub_ = {};
                state_ = State::iac;
                // The byte is read again in the iac state: after IAC SB 44 1, the bytes IAC WILL 1
                // drop the subnegotiation and yield a WILL 1 negotiation. At i == 0 the unsigned
                // index wraps and the loop's ++i brings it back to 0.
                --i;
            }
            break;
        }
    }
}

void Decoder::reset() {
    // verb_ needs no reset, as it is written before the verb state is entered.
    state_ = State::data;
    sub_ = {};
}

void appendescaped(Bytes& out, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(bytes[i]);
        // The bytes 1, 255, 2 go out as 1, 255, 255, 2.
        if (bytes[i] == IAC)
            out.push_back(IAC);
    }
}

Bytes negotiation(std::uint8_t verb, std::uint8_t option) {
    return {IAC, verb, option};
}

Bytes subnegotiation(std::uint8_t option, const Bytes& payload) {
    Bytes out{IAC, SB, option};
    appendescaped(out, payload.data(), payload.size());
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

bool Negotiator::wantlocal(std::uint8_t option) const {
    return option == OPT_BINARY || option == OPT_SGA || (comport_ && option == OPT_COMPORT);
}

bool Negotiator::wantremote(std::uint8_t option) const {
    return option == OPT_BINARY || option == OPT_SGA;
}

Bytes Negotiator::start(bool comport) {
    // Kept because wantlocal consults it for each later DO or DONT.
    comport_ = comport;
    local_.fill(State::no);
    remote_.fill(State::no);
    refused_.fill(false);
    Bytes out;
    auto add = [&out](std::uint8_t verb, std::uint8_t option) {
        const Bytes b = negotiation(verb, option);
        out.insert(out.end(), b.begin(), b.end());
    };
    for (const std::uint8_t option : {OPT_BINARY, OPT_SGA}) {
        add(WILL, option);
        // Marked as asked so that answer takes the server's DO as the reply to this offer and
        // stays silent.
        local_[option] = State::asked;
        add(DO, option);
        remote_[option] = State::asked;
    }
    if (comport) {
        add(WILL, OPT_COMPORT);
        local_[OPT_COMPORT] = State::asked;
    }
    return out;
}

Bytes Negotiator::answer(std::uint8_t verb, std::uint8_t option) {
    switch (verb) {
    case DO:
        if (!wantlocal(option))
            return local_[option] == State::no ? negotiation(WONT, option) : Bytes{};
        if (local_[option] == State::yes)
            return {};
        {
            // From asked, DO settles our own WILL; from no, the server spoke first and is owed a
            // WILL.
            const bool asked = local_[option] == State::asked;
            local_[option] = State::yes;
            refused_[option] = false;
            return asked ? Bytes{} : negotiation(WILL, option);
        }
    case DONT:
        if (local_[option] == State::no)
            return {};
        {
            const bool wasyes = local_[option] == State::yes;
            // Only a DONT that meets a pending offer counts as a refusal; one that ends an option
            // in effect clears the flag and is acknowledged with WONT.
            refused_[option] = !wasyes && wantlocal(option);
            local_[option] = State::no;
            return wasyes ? negotiation(WONT, option) : Bytes{};
        }
    case WILL:
        if (!wantremote(option))
            return remote_[option] == State::no ? negotiation(DONT, option) : Bytes{};
        if (remote_[option] == State::yes)
            return {};
        {
            // The mirror of DO: a WILL that answers our DO gets no reply, an unprompted one gets
            // DO.
            const bool asked = remote_[option] == State::asked;
            remote_[option] = State::yes;
            return asked ? Bytes{} : negotiation(DO, option);
        }
    case WONT:
        if (remote_[option] == State::no)
            return {};
        {
            const bool wasyes = remote_[option] == State::yes;
            remote_[option] = State::no;
            return wasyes ? negotiation(DONT, option) : Bytes{};
        }
    default:
        return {};
    }
}

} // namespace quindle::telnet
