// The board-to-PC decoder and the idle reply, as the part of the window that owns the state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commport.h"
#include "scopestate.h"

namespace quindle {

// The status lamps, left to right on the window.
enum class Lamp { pre, tgr, run };

// TForm1 inherits this: the decoder's methods work on the scope state it carries and reach
// the window only through the virtual hooks below, so they run without a display in tests.
class TDeviceLink : public TScopeState {
public:
    virtual ~TDeviceLink() = default;

    // Decodes every byte of the chunk; nothing for DataSize <= 0. The state carries over to
    // the next chunk, so a chunk may end anywhere.
    void CommPortDriverReceiveData(void* Sender, const void* DataPtr, std::int32_t DataSize);
    // Starts decoding a new stream: no frame in hand, and the next byte is read as a letter.
    // The port calls for it whenever it takes the device, since what the board sent while the
    // device was not held is lost and a frame cut then can never be completed. Inside a running
    // stream nothing times out and nothing resynchronises.
    void restart();

    // Shows the status of one of the letters I, P, T, R, F and returns its receive state.
    std::int32_t triggerstatus(std::uint8_t ch);
    void proccessidle(std::uint8_t level);
    void proccesspret();
    void proccesstrig();
    void proccessrunn(std::uint8_t b);
    void proccessfinn();
    void adddata(std::uint8_t b);

    // Draws the frame in samples; called once for every complete frame.
    virtual void Timer() = 0;

    // The settings that the frame in hand (or the last one) was captured with: those of the last
    // settings reply sent whole before its "R", the start values before the first reply.
    std::int32_t capturevrange() const { return capturevrange_; }
    std::int32_t capturetimebase() const { return capturetimebase_; }

protected:
    virtual TCommPortDriverBase& commport() = 0;
    virtual void setlamp(Lamp lamp, bool shown) = 0;
    virtual void setstatustext(std::string_view text) = 0;
    virtual void setleveltext(std::string_view text) = 0; // StaticText3
    virtual void setvoltstext(std::string_view text) = 0; // StaticText12
    virtual std::string decimalseparator() const = 0;
    // After a settings reply went out: the bytes of it that the port took, 1 or 2.
    virtual void replysent(const std::uint8_t* /*data*/, std::int32_t /*size*/) {}

private:
    // The letter whose status the window shows, 0 before the first. The running status is
    // asked for with every sample; showing it again would change nothing.
    std::uint8_t shownstatus_ = 0;
    // What the board was last told, and what it was told when the current frame began.
    std::int32_t repliedvrange_ = 1, repliedtimebase_ = 3;
    std::int32_t capturevrange_ = 1, capturetimebase_ = 3;
};

} // namespace quindle
