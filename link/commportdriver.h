// The serial port driver on Linux: a termios device read through a socket notifier on Qt Core.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commport.h"

class QSocketNotifier;

namespace quindle {

// The device that port number comport opens: "COM1".."COM8" (0..7) name the path in the
// environment variable QUINDLE_COM1..QUINDLE_COM8 when it is set and not empty, otherwise
// /dev/ttyS0../dev/ttyS7. Any other number names no device and gives an empty string.
std::string devicepath(std::uint8_t comport);

} // namespace quindle

// Opens the device exclusively at ComPortSpeed, 8N1, raw, no flow control, DTR on and RTS off.
// Received bytes reach OnReceiveData on the thread that owns the driver as soon as the device
// has them; a device that goes away while open is reopened when it is back, and the link stays
// open meanwhile.
class TCommPortDriver : public QObject, public quindle::TCommPortDriverBase {
    Q_OBJECT

public:
    // The most bytes one delivery carries.
    static constexpr std::int32_t ComPortInBufSize = 2048;

    explicit TCommPortDriver(QObject* parent = nullptr);
    ~TCommPortDriver() override;

    bool open() override;
    void close() override;
    bool isopen() const override { return open_; }
    std::int32_t send(const void* DataPtr, std::int32_t DataSize) override;

    // How long send waits for room in a full output before it gives up, in milliseconds.
    int OutputTimeout = 4000;
    // Period of the attempts to open a lost device again, in milliseconds.
    int ReconnectDelay = 300;

    // The device path of the open link; empty while closed.
    const std::string& devicename() const { return path_; }
    // True while the device is held: false on a closed link and while a lost device is away.
    bool connected() const { return fd_ >= 0; }
    // Number of read calls made on the device, and of reopens after a loss.
    std::uint64_t readcalls() const { return readcalls_; }
    std::uint64_t reconnects() const { return reconnects_; }

private:
    using Chunk = std::array<std::uint8_t, ComPortInBufSize>;

    void attach(int fd);
    void detach();
    void readable();
    void lose();
    void reconnect();

    bool open_ = false;
    int fd_ = -1;
    std::string path_;
    unsigned speed_ = 0; // the termios speed code of the open link
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    QTimer holdoff_;
    // Deliveries under way: a handler that runs an event loop may be handed the next chunk
    // while it still reads its own, so every nesting depth has a buffer of its own.
    int active_ = 0;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::uint64_t readcalls_ = 0;
    std::uint64_t reconnects_ = 0;
};
