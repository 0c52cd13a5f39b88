// The serial port driver on Linux: a termios device read through a socket notifier on Qt Core.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "commport.h"
#include "portlock.h"
#include "portmessages.h"
#include "portrescue.h"
#include "serialdevices.h"

class QSocketNotifier;

// Opens the device exclusively at ComPortSpeed, 8N1, raw, no flow control, DTR on and RTS off.
// Received bytes reach OnReceiveData on the thread that owns the driver as soon as the device
// has them; a device that goes away while open is reopened when it is back, and the link stays
// open meanwhile. A pseudo-terminal is back only through a name made again since it went.
//
// A port that another program uses is refused: a UUCP lock file of a running process, exclusive
// mode set by someone else, a lock on the device, or (but for pseudo-terminals) a descriptor of
// another process found in /proc within SearchLimit. While open the driver holds a lock file of
// its own; closing removes it, clears the exclusive mode the driver set and restores the line
// settings found at open. Every failed open, loss and return is one line through OnMessage, and
// so is a search cut short at an open.
class TCommPortDriver : public QObject, public quindle::TCommPortDriverBase {
    Q_OBJECT

public:
    explicit TCommPortDriver(QObject* parent = nullptr);
    ~TCommPortDriver() override;

    bool open() override;
    void close() override;
    bool isopen() const override { return open_; }
    std::int32_t send(const void* DataPtr, std::int32_t DataSize) override;
    std::string lasterror() const override { return lasterror_; }

    // Where the failure, loss and return lines go; standard error unless replaced.
    std::function<void(const std::string& line)> OnMessage;

    // How long send waits for room in a full output before it gives up, in milliseconds.
    int OutputTimeout = 4000;
    // Period of the attempts to open a lost device again, in milliseconds.
    int ReconnectDelay = 300;
    // How long the search of other processes' descriptors may take at an open, in milliseconds.
    int SearchLimit = int(quindle::openersearchlimit.count());

    // The device path of the open link; empty while closed.
    const std::string& devicename() const { return path_; }
    // True while the device is held: false on a closed link and while a lost device is away.
    bool connected() const { return fd_ >= 0; }
    // The lock file held for the device; empty while closed or where none could be made.
    const std::string& lockfile() const { return lock_.path(); }
    // Number of read calls made on the device, and of reopens after a loss.
    std::uint64_t readcalls() const { return readcalls_; }
    std::uint64_t reconnects() const { return reconnects_; }
    // Number of sends that waited the whole output time-out.
    std::uint64_t sendtimeouts() const { return sendtimeouts_; }

private:
    using Chunk = std::array<std::uint8_t, ComPortInBufSize>;

    int take(std::string* failure);
    void attach(int fd);
    void detach();
    void release(int fd);
    void message(const std::string& line);
    void readable();
    void lose();
    void reconnect();

    // The name the link opened, as it stood when a pseudo-terminal was taken through it. A
    // terminal's number, once the loss freed it, goes to whichever terminal opens next, most
    // often another program's: such a name leads back to the board only once it has been made
    // again, as a program that makes the terminal and a link to it does when it starts anew.
    struct NameLink {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec changed{};
        bool operator==(const NameLink& other) const {
            return dev == other.dev && ino == other.ino && changed.tv_sec == other.changed.tv_sec &&
                   changed.tv_nsec == other.changed.tv_nsec;
        }
    };
    struct TerminalName {
        std::string device; // the terminal's own path
        // Every link from the name to the terminal, in order; none for the terminal's node.
        std::vector<NameLink> links;
    };
    static std::optional<TerminalName> terminalname(const std::string& path,
                                                    const std::string& device);
    bool namemadeagain(const std::string& device) const;

    bool open_ = false;
    int fd_ = -1;
    std::string path_;
    std::optional<TerminalName> held_; // of the pseudo-terminal held, or the one lost
    unsigned speed_ = 0;               // the termios speed code of the open link
    quindle::PortNames names_;
    quindle::PortLock lock_;
    termios found_{};      // the line settings of the device before the driver set its own
    bool ownexcl_ = false; // exclusive mode was set by this driver
    // The same for an ending signal's handler, while the device and the lock are held.
    quindle::PortRescue rescue_;
    // A send timed out and the output has not shown room since: sends fail at once.
    bool stalled_ = false;
    std::string lasterror_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    QTimer holdoff_;
    // Deliveries under way: a handler that runs an event loop may be handed the next chunk
    // while it still reads its own, so every nesting depth has a buffer of its own.
    int active_ = 0;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::uint64_t readcalls_ = 0;
    std::uint64_t reconnects_ = 0;
    std::uint64_t sendtimeouts_ = 0;
};
