// The table of open ports that an ending signal's handler puts back as they were found.
#include "portrescue.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quindle {

namespace {

// The handler may only use lock-free atomics; the plain fields are written while the atomic
// that guards them says "not there", and read only while it says "there".
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<int> fd{-1};
    std::atomic<bool> ownexcl{false};
    std::atomic<bool> haslock{false};
    termios found{};
    char lock[PATH_MAX]{};
};

// More than one driver is open only in tests; the program has one.
Slot slots[8];

// The PID a lock file names, 0 when it names none; "%10d\n" as the lock is written.
pid_t lockpid(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    char text[32];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    pid_t pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] >= '0' && text[i] <= '9' && pid < 100000000)
            pid = pid * 10 + (text[i] - '0');
        else if (text[i] != ' ' || pid != 0)
            break;
    }
    return pid;
}

} // namespace

PortRescue::PortRescue() {
    for (int i = 0; i < int(std::size(slots)); ++i) {
        bool free = false;
        if (slots[i].claimed.compare_exchange_strong(free, true)) {
            slot_ = i;
            return;
        }
    }
}

PortRescue::~PortRescue() {
    if (slot_ < 0)
        return;
    noport();
    nolock();
    slots[slot_].claimed.store(false);
}

void PortRescue::port(int fd, const termios& found) {
    if (slot_ < 0)
        return;
    Slot& s = slots[slot_];
    s.fd.store(-1);
    s.ownexcl.store(false);
    s.found = found;
    s.fd.store(fd);
}

void PortRescue::exclusive(bool ours) {
    if (slot_ >= 0)
        slots[slot_].ownexcl.store(ours);
}

void PortRescue::noport() {
    if (slot_ >= 0)
        slots[slot_].fd.store(-1);
}

void PortRescue::lock(const std::string& path) {
    if (slot_ < 0)
        return;
    Slot& s = slots[slot_];
    s.haslock.store(false);
    if (path.empty() || path.size() >= sizeof s.lock)
        return;
    std::memcpy(s.lock, path.c_str(), path.size() + 1);
    s.haslock.store(true);
}

void PortRescue::nolock() {
    if (slot_ >= 0)
        slots[slot_].haslock.store(false);
}

void rescueports() {
    const pid_t self = ::getpid();
    for (Slot& s : slots) {
        if (!s.claimed.load())
            continue;
        if (const int fd = s.fd.load(); fd >= 0) {
            ::tcsetattr(fd, TCSANOW, &s.found);
            if (s.ownexcl.load())
                ::ioctl(fd, TIOCNXCL);
        }
        // Only our own file goes, as the driver's own release does.
        if (s.haslock.load() && lockpid(s.lock) == self)
            ::unlink(s.lock);
    }
}

} // namespace quindle
