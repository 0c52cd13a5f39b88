// The serial port component as the window and the decoder use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quindle {

// A port is opened by its number (0 = "COM1") at a line speed; received bytes arrive through
// OnReceiveData on the GUI thread, in order, in chunks of 1..ComPortInBufSize bytes.
class TCommPortDriverBase {
public:
    // The most bytes one delivery carries, whichever driver reads.
    static constexpr std::int32_t ComPortInBufSize = 2048;

    using ReceiveHandler =
        std::function<void(void* Sender, const void* DataPtr, std::int32_t DataSize)>;

    virtual ~TCommPortDriverBase() = default;

    std::uint8_t ComPort = 1; // port number counted from 0; the default is COM2
    // A device path that the user typed; when not empty it is opened instead of ComPort.
    std::string DevicePath;
    // The port as the user named it, for the failure lines; empty names it after ComPort.
    std::string PortText;
    std::int32_t ComPortSpeed = 19200; // baud
    ReceiveHandler OnReceiveData;
    // Called whenever the port takes the device, at an open and when a lost device is back,
    // before the first byte from it is delivered: the bytes from then on are a new stream. The
    // handler must leave the port open.
    std::function<void()> OnStreamStart;
    // After a delivery that took everything there was, wait this many milliseconds before
    // reading again, so that bytes arriving meanwhile come as one chunk. 0 reads at once. The
    // window sets it while it receives a frame, when nothing waits for a quick answer.
    std::int32_t ReadHoldOff = 0;
    // Told true when the device of the open link goes away (the link stays open and waits for
    // it), and false when it is back. Closing the link meanwhile tells nothing.
    std::function<void(bool lost)> OnDeviceLost;

    // True when the port is open afterwards; an open port stays as it is.
    virtual bool open() = 0;
    // Stops delivery and closes the device; does nothing on a closed port.
    virtual void close() = 0;
    virtual bool isopen() const = 0;
    // Writes the block; returns the count written, 0 on a closed port, and minus the count
    // written so far when the output made no progress for the output time-out.
    virtual std::int32_t send(const void* DataPtr, std::int32_t DataSize) = 0;
    // The line that tells why the last open failed; empty once an open has succeeded.
    virtual std::string lasterror() const { return {}; }
};

} // namespace quindle
