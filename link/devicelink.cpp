// The board-to-PC decoder, the status display and the idle reply.
#include "devicelink.h"

#include "idlereport.h"

namespace quindle {
namespace {

struct StatusLook {
    std::uint8_t letter;
    bool pre, tgr, run;
    const char* text;
};

// Rows by receive state 1..5.
constexpr StatusLook statuslooks[5] = {
    {'I', false, false, false, "Idle..."},      {'P', true, false, false, "Pre-Triggering..."},
    {'T', false, true, false, "Triggering..."}, {'R', false, false, true, "Running..."},
    {'F', false, false, true, "Waiting..."},
};

// The receive state a letter starts, or 0 for any other byte.
constexpr std::int32_t letterstate(std::uint8_t b) {
    for (std::int32_t i = 0; i < 5; ++i)
        if (statuslooks[i].letter == b)
            return i + 1;
    return 0;
}

} // namespace

std::int32_t TDeviceLink::triggerstatus(std::uint8_t ch) {
    const std::int32_t state = letterstate(ch);
    if (state == 0)
        return 0; // only ever called with the five letters
    if (shownstatus_ != ch) {
        const StatusLook& look = statuslooks[state - 1];
        setlamp(Lamp::pre, look.pre);
        setlamp(Lamp::tgr, look.tgr);
        setlamp(Lamp::run, look.run);
        setstatustext(look.text);
        shownstatus_ = ch;
    }
    return state;
}

void TDeviceLink::proccessidle(std::uint8_t level) {
    rxstate = triggerstatus('I');
    triglevel = level;
    setleveltext(std::to_string(level));
    if (auto volts = voltagetext(level, vrange, decimalseparator()))
        setvoltstext(*volts);
    // Two sends of one byte each, vrange first. A reply goes out whole or not at all: when the
    // range byte could not be written, the timebase byte is not sent alone, since a board that
    // pairs the bytes would take it for a range.
    const std::uint8_t reply[2] = {std::uint8_t(vrange), std::uint8_t(timebase)};
    std::int32_t written = 0;
    if (commport().send(&reply[0], 1) > 0) {
        written = 1;
        if (commport().send(&reply[1], 1) > 0) {
            written = 2;
            repliedvrange_ = reply[0];
            repliedtimebase_ = reply[1];
        }
    }
    if (written > 0)
        replysent(reply, written);
    samplecount = 0;
    rxstate = 0;
}

void TDeviceLink::proccesspret() {
    rxstate = triggerstatus('P');
    rxstate = 0;
}

void TDeviceLink::proccesstrig() {
    rxstate = triggerstatus('T');
    rxstate = 0;
}

void TDeviceLink::proccessfinn() {
    rxstate = triggerstatus('F');
    rxstate = 0;
}

void TDeviceLink::proccessrunn(std::uint8_t b) {
    rxstate = triggerstatus('R');
    adddata(b);
    if (samplecount == 240) {
        samplecount = 0;
        rxstate = 0;
        Timer();
    }
}

void TDeviceLink::adddata(std::uint8_t b) {
    samples.at(std::size_t(samplecount)) = b;
    ++samplecount;
}

void TDeviceLink::restart() {
    rxstate = 0;
    samplecount = 0;
}

void TDeviceLink::CommPortDriverReceiveData(void* /*Sender*/, const void* DataPtr,
                                            std::int32_t DataSize) {
    if (DataSize <= 0 || DataPtr == nullptr)
        return;
    const auto* data = static_cast<const std::uint8_t*>(DataPtr);
    std::int32_t i = 0;
    while (i < DataSize) {
        const std::uint8_t b = data[i];
        switch (rxstate) {
        case 0:
            rxstate = letterstate(b);
            if (rxstate == 4) {
                // The board captures this frame with the settings it was last sent.
                capturevrange_ = repliedvrange_;
                capturetimebase_ = repliedtimebase_;
            }
            ++i;
            break;
        case 1:
            proccessidle(b);
            ++i;
            break;
        case 2:
            proccesspret(); // the byte is decoded again as a letter
            break;
        case 3:
            proccesstrig();
            break;
        case 4:
            proccessrunn(b);
            ++i;
            break;
        case 5:
            proccessfinn();
            break;
        default:
            // The state only ever holds 0..5; anything else would never consume a byte.
            rxstate = 0;
            break;
        }
    }
}

} // namespace quindle
