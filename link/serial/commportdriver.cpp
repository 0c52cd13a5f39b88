// The serial port driver: refusing ports in use, termios set-up, event-driven reading, blocking
// send, reconnect.
#include "commportdriver.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The termios code of a line speed in baud, 0 for a speed the system cannot set.
speed_t speedcode(std::int32_t baud) {
    struct Row {
        std::int32_t baud;
        speed_t code;
    };
    static constexpr Row rows[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Row& r : rows)
        if (r.baud == baud)
            return r.code;
    return 0;
}

// Raw 8N1 without flow control: every byte passes unchanged, the modem status lines are not
// waited for, and a read returns what has arrived.
bool configure(int fd, speed_t speed) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                           ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL; // HUPCL drops DTR when the port closes
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return false;

    // tcsetattr succeeds when any one change took, so check the ones the link depends on.
    termios back{};
    if (::tcgetattr(fd, &back) != 0)
        return false;
    const tcflag_t cmask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    const tcflag_t imask = INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | PARMRK;
    const tcflag_t lmask = ECHO | ICANON | ISIG | IEXTEN;
    return ::cfgetispeed(&back) == speed && ::cfgetospeed(&back) == speed &&
           (back.c_cflag & cmask) == (t.c_cflag & cmask) &&
           (back.c_iflag & imask) == (t.c_iflag & imask) &&
           (back.c_lflag & lmask) == (t.c_lflag & lmask) && (back.c_oflag & OPOST) == 0;
}

// True when the device reports a hang-up or an error rather than just no data.
bool hungup(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

TCommPortDriver::TCommPortDriver(QObject* parent) : QObject(parent) {
    connect(&retry_, &QTimer::timeout, this, &TCommPortDriver::reconnect);
    holdoff_.setSingleShot(true);
    connect(&holdoff_, &QTimer::timeout, this, [this] {
        if (!notifier_)
            return;
        notifier_->setEnabled(true);
        // What came during the hold-off is read now, in this pass of the event loop, instead
        // of in a pass of its own that the notifier would start for it at once.
        readable();
    });
}

TCommPortDriver::~TCommPortDriver() {
    close();
}

bool TCommPortDriver::open() {
    if (open_)
        return true;
    const bool typed = !DevicePath.empty();
    // Only an absolute path is a device; a name relative to wherever the program started is not.
    const std::string path = typed ? (DevicePath.front() == '/' ? DevicePath : std::string())
                                   : quindle::devicepath(ComPort);
    std::string port = typed ? DevicePath : PortText;
    if (port.empty() && ComPort <= 7)
        port = "COM" + std::string(1, char('1' + ComPort));
    names_ = {port, path, typed};
    const speed_t speed = speedcode(ComPortSpeed);
    std::string failure;
    int fd = -1;
    if (path.empty())
        failure = quindle::portline::nosuchport(port);
    else if (speed == 0)
        failure = quindle::portline::badspeed(names_, ComPortSpeed);
    else {
        path_ = path;
        speed_ = speed;
        fd = take(&failure);
    }
    if (fd < 0) {
        path_.clear();
        lasterror_ = failure;
        message(failure);
        return false;
    }
    lasterror_.clear();
    open_ = true;
    stalled_ = false;
    attach(fd);
    return true;
}

void TCommPortDriver::close() {
    if (!open_)
        return;
    open_ = false;
    retry_.stop();
    detach();
    // Forgotten by the handler only once removed; the handler, like the release, removes the
    // file only while it names this process.
    lock_.release();
    rescue_.nolock();
    path_.clear();
    held_.reset();
}

int TCommPortDriver::take(std::string* failure) {
    namespace line = quindle::portline;
    auto fail = [&](std::string why) {
        if (failure)
            *failure = std::move(why);
        return -1;
    };
    char real[PATH_MAX];
    if (!::realpath(path_.c_str(), real))
        return fail(line::cannotopen(names_, errno));
    struct stat st {};
    if (::stat(real, &st) != 0)
        return fail(line::cannotopen(names_, errno));
    const bool terminal = S_ISCHR(st.st_mode) && quindle::pseudoterminal(st.st_rdev);
    // Quiet like every other retry: the board's terminal is not back while the name it was
    // opened by still leads to the number it had.
    if (held_ && terminal && !namemadeagain(real))
        return -1;

    // Other programs are looked for before the device is opened: opening a serial port
    // raises its modem lines, which would disturb a program that uses it.
    quindle::PortLock lock;
    if (S_ISCHR(st.st_mode) && quindle::terminalclass(st.st_rdev)) {
        const std::string file = quindle::lockfolder() + "/" + quindle::lockname(real);
        quindle::PortUser holder;
        if (lock.take(file, &holder) == quindle::PortLock::Outcome::refused)
            return fail(holder.pid > 0 ? line::inuse(names_, holder)
                                       : line::inuselocked(names_, file));
        if (!quindle::pseudoterminal(st.st_rdev) || quindle::scanpseudoterminals()) {
            const quindle::OpenerSearch search =
                quindle::searchopeners(st.st_rdev, real, std::chrono::milliseconds(SearchLimit));
            if (search.user)
                return fail(line::inuse(names_, *search.user));
            // Said at the user's open only: a reconnect is quiet but for its return.
            if (search.cut && failure)
                message(line::searchcut(names_, SearchLimit, search.processes));
        }
    }

    const int fd = ::open(real, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(line::cannotopen(names_, errno));
    // The lock refuses a second driver even as root and by another path to the device.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(line::inuseflock(names_));
    }
    // Root opens a terminal in exclusive mode all the same; whoever set it uses the port.
    if (int excl = 0; ::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0) {
        ::close(fd);
        return fail(line::inuseexclusive(names_));
    }
    termios found{};
    if (::tcgetattr(fd, &found) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(line::nolinesettings(names_, error));
    }
    rescue_.port(fd, found);
    // Exclusive mode refuses other programs that are not root.
    const bool excl = ::ioctl(fd, TIOCEXCL) == 0;
    rescue_.exclusive(excl);
    errno = 0;
    if (!configure(fd, speed_t(speed_))) {
        const int error = errno != 0 ? errno : EINVAL;
        ::tcsetattr(fd, TCSANOW, &found);
        if (excl)
            ::ioctl(fd, TIOCNXCL);
        rescue_.noport();
        ::close(fd);
        return fail(line::nolinesettings(names_, error));
    }
    // A pseudo-terminal has no modem lines; the link works without them.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &dtr);
    ::ioctl(fd, TIOCMBIC, &rts);
    ::tcflush(fd, TCIOFLUSH);
    found_ = found;
    ownexcl_ = excl;
    // Taken on open and on every reopen after a loss, which both start without one.
    lock_ = std::move(lock);
    rescue_.lock(lock_.path());
    held_ = terminal ? terminalname(path_, real) : std::nullopt;
    return fd;
}

std::optional<TCommPortDriver::TerminalName>
TCommPortDriver::terminalname(const std::string& path, const std::string& device) {
    // A link may lead to another, such as the user's own name for the link a program makes;
    // whichever of them is made again counts.
    TerminalName name{device, {}};
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0)
            return std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return name;
        name.links.push_back({st.st_dev, st.st_ino, st.st_ctim});
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || std::size_t(n) >= sizeof target)
            return std::nullopt;
        const std::string next(target, std::size_t(n));
        // The path opened is absolute, so every link lies in a folder it names.
        at = next.front() == '/' ? next : at.substr(0, at.rfind('/') + 1) + next;
    }
    return std::nullopt;
}

bool TCommPortDriver::namemadeagain(const std::string& device) const {
    if (device != held_->device)
        return true;
    // The terminal's own node is made anew with every terminal given its number.
    if (held_->links.empty())
        return false;
    const std::optional<TerminalName> now = terminalname(path_, device);
    return now && now->links != held_->links;
}

void TCommPortDriver::release(int fd) {
    // The line settings go back as they were found, and exclusive mode, which stays on the
    // terminal while another descriptor holds it open, is cleared only if it was ours.
    ::tcsetattr(fd, TCSANOW, &found_);
    if (ownexcl_)
        ::ioctl(fd, TIOCNXCL);
    ownexcl_ = false;
    rescue_.noport();
    ::close(fd);
}

void TCommPortDriver::message(const std::string& line) {
    if (OnMessage)
        OnMessage(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::int32_t TCommPortDriver::send(const void* DataPtr, std::int32_t DataSize) {
    if (!open_ || fd_ < 0 || DataSize <= 0)
        return 0;
    // After a time-out the output is only tried again once it has room: a board that stopped
    // reading costs one time-out, not one for every send.
    if (stalled_) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0)
            return 0;
        stalled_ = false;
    }
    using clock = std::chrono::steady_clock;
    const auto* bytes = static_cast<const std::uint8_t*>(DataPtr);
    std::int32_t sent = 0;
    auto deadline = clock::now() + std::chrono::milliseconds(OutputTimeout);
    while (sent < DataSize) {
        const ssize_t n = ::write(fd_, bytes + sent, std::size_t(DataSize - sent));
        if (n > 0) {
            sent += std::int32_t(n);
            deadline = clock::now() + std::chrono::milliseconds(OutputTimeout);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lose();
            return -sent;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            ++sendtimeouts_;
            stalled_ = true;
            return -sent;
        }
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, int(left.count()) + 1) < 0 && errno != EINTR)
            return -sent;
    }
    return sent;
}

void TCommPortDriver::attach(int fd) {
    fd_ = fd;
    if (OnStreamStart)
        OnStreamStart();
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &TCommPortDriver::readable);
}

void TCommPortDriver::detach() {
    holdoff_.stop();
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->disconnect(this);
        // Inside a delivery the notifier may be the sender of the signal being handled.
        if (active_ > 0)
            notifier_->deleteLater();
        else
            delete notifier_;
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        release(fd_);
        fd_ = -1;
    }
}

// Chunks below this size are held off when ReadHoldOff asks for it; at 19200 baud the line
// brings about 20 bytes in 10 ms.
constexpr std::int32_t holdoffbelow = 256;

void TCommPortDriver::readable() {
    if (fd_ < 0)
        return;
    // The handler may close or delete the driver, or replace OnReceiveData, while it runs;
    // a loss found while reading must not delete the notifier that is calling.
    struct Depth {
        QPointer<TCommPortDriver> self;
        ~Depth() {
            if (self)
                --self->active_;
        }
    } guard{this};
    const std::size_t depth = std::size_t(active_++);
    if (chunks_.size() <= depth)
        chunks_.push_back(std::make_shared<Chunk>());
    // Held here so that the bytes stay valid for this handler even if the driver is deleted.
    const std::shared_ptr<Chunk> chunk = chunks_[depth];

    std::int32_t size = 0;
    bool lost = false;
    while (size < ComPortInBufSize) {
        ++readcalls_;
        const std::size_t room = std::size_t(ComPortInBufSize - size);
        const ssize_t n = ::read(fd_, chunk->data() + size, room);
        if (n > 0) {
            size += std::int32_t(n);
            // A short read took everything the terminal held; asking again would only cost a
            // system call that fails with EAGAIN at every wake-up. Later bytes wake us again.
            if (std::size_t(n) < room)
                break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // End of file or EIO: a read that returns 0 only means no data unless the
            // device has hung up.
            lost = n < 0 || hungup(fd_);
            break;
        }
    }
    if (lost)
        lose();
    if (size == 0 || !OnReceiveData)
        return;
    const ReceiveHandler handler = OnReceiveData;
    handler(this, chunk->data(), size);
    // Reading waits while the hold-off runs; what arrives meanwhile is read as one chunk then.
    // Only a trickle is held: a large chunk means the bytes come faster than the line rate
    // (a flood, or a backlog), and then reading at once keeps up best.
    if (guard.self && notifier_ && ReadHoldOff > 0 && size < holdoffbelow && active_ == 1) {
        notifier_->setEnabled(false);
        holdoff_.start(ReadHoldOff);
    }
}

void TCommPortDriver::lose() {
    // The link stays open; reading stops until the device is back, so nothing spins.
    message(quindle::portline::lost(names_));
    detach();
    // The lock goes with the descriptor: whoever finds the device first when it is back takes it.
    lock_.release();
    rescue_.nolock();
    stalled_ = false;
    retry_.start(ReconnectDelay);
    if (OnDeviceLost)
        OnDeviceLost(true);
}

void TCommPortDriver::reconnect() {
    if (!open_ || fd_ >= 0) {
        retry_.stop();
        return;
    }
    const int fd = take(nullptr);
    if (fd < 0)
        return;
    retry_.stop();
    ++reconnects_;
    message(quindle::portline::back(names_));
    attach(fd);
    if (OnDeviceLost)
        OnDeviceLost(false);
}
