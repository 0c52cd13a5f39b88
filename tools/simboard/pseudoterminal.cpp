// The pseudo-terminal pair that stands in for the serial line, and the symlink naming it.
#include "pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quindle::simboard {

namespace {

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

// An early return leaves the descriptors opened so far in the members, where the destructor closes
// them.
std::string PseudoTerminal::open() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return failure("posix_openpt");
    // The slave cannot be opened until the master has granted and unlocked it.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return failure("grantpt/unlockpt");
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return failure("ptsname");
    slavepath_ = name;
    // F_SETFL replaces the whole set of status flags, so the current ones are read and kept.
    if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
        return failure("fcntl");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);

    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0)
        return failure(slavepath_);
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0)
        return failure("tcgetattr");
    // No echo, no CR/LF mapping, no XON/XOFF: every byte value passes both ways unchanged.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // A blocking read returns once one byte is there, with no timer running.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
        return failure("tcsetattr");
    return {};
}

// What the board writes to the master queues as input on the slave, so the count is taken there. A
// failed ioctl also gives 0.
int PseudoTerminal::unread() const {
    int count = 0;
    if (::ioctl(slave_, FIONREAD, &count) != 0)
        return 0;
    return count;
}

void PseudoTerminal::dropunread() {
    ::tcflush(slave_, TCIFLUSH);
}

std::string DeviceLink::make(const std::string& path, const std::string& target) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose device is gone can still be replaced.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        // lstat succeeded and left no error, so failure() needs one set by hand.
        errno = EEXIST;
        return failure(path + " exists and is not a symlink");
    }
    // A new link under a temporary name, renamed over the old one, so the path always names a
    // device.
    const std::string temporary = path + ".simboard-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        return failure(path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Built before the unlink, which could overwrite errno.
        std::string message = failure(path);
        ::unlink(temporary.c_str());
        return message;
    }
    // Stored only after the rename, so remove() never acts on a path whose link was not put in
    // place.
    path_ = path;
    target_ = target;
    return {};
}

void DeviceLink::remove() {
    if (path_.empty())
        return;
    char buffer[4096];
    // readlink adds no terminating zero, so the string below is built from the length n.
    ssize_t n = ::readlink(path_.c_str(), buffer, sizeof buffer);
    if (n >= 0 && std::string(buffer, std::size_t(n)) == target_)
        ::unlink(path_.c_str());
    // A later call, such as the destructor's, then does nothing.
    path_.clear();
}

} // namespace quindle::simboard
