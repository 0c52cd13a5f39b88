// UUCP lock files and the search of other processes' descriptors for a device.
#include "portlock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace quindle {

namespace {

bool isfolder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole of a small regular file, or nothing when it cannot be read. Anyone may make
// files in the lock folder: a FIFO or a device put there must not hold the program up.
std::optional<std::string> readsmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    if (struct stat st{}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0 && text.size() < 4096) {
            text.append(buf, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return text;
}

// The PID an ASCII lock file names: digits between blanks, 0 for anything else.
pid_t lockpid(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    long pid = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10; ++at, ++digits)
        pid = pid * 10 + (text[at] - '0');
    if (digits == 0 || text.find_first_not_of(" \t\n", at) != std::string::npos)
        return 0;
    return pid > 0 && pid <= 0x3fffffff ? pid_t(pid) : 0;
}

bool running(pid_t pid) {
    // A process of another user answers EPERM: it runs.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool numeric(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

} // namespace

std::string lockfolder() {
    if (const char* set = std::getenv("QUINDLE_LOCK_DIR"); set && *set)
        return set;
    return isfolder("/run/lock") ? "/run/lock" : "/var/lock";
}

std::string lockname(const std::string& realdevice) {
    std::string name = realdevice;
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    else
        while (!name.empty() && name.front() == '/')
            name.erase(0, 1);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

std::string programname(pid_t pid) {
    std::optional<std::string> comm = readsmall("/proc/" + std::to_string(pid) + "/comm");
    if (!comm)
        return {};
    while (!comm->empty() && (comm->back() == '\n' || comm->back() == ' '))
        comm->pop_back();
    // Any process may give itself any name; the name goes to a terminal, so control
    // characters in it become "?".
    for (char& c : *comm)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return *comm;
}

bool terminalclass(dev_t rdev) {
    const std::string link = "/sys/dev/char/" + std::to_string(major(rdev)) + ":" +
                             std::to_string(minor(rdev)) + "/subsystem";
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return true; // pseudo-terminals have no entry, and neither has a system without sysfs
    const std::string cls(target, std::size_t(n));
    return cls.size() >= 4 && cls.compare(cls.size() - 4, 4, "/tty") == 0;
}

bool pseudoterminal(dev_t rdev) {
    // The Unix 98 pseudo-terminal slaves: majors 136 to 143.
    return major(rdev) >= 136 && major(rdev) <= 143;
}

bool scanpseudoterminals() {
    const char* set = std::getenv("QUINDLE_SCAN_PTY");
    return set && std::strcmp(set, "1") == 0;
}

std::optional<PortUser> findopener(dev_t rdev) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    const std::string self = std::to_string(::getpid());
    std::optional<PortUser> found;
    while (!found) {
        const dirent* p = ::readdir(proc);
        if (!p)
            break;
        if (!numeric(p->d_name) || self == p->d_name)
            continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir)
            continue; // another user's process, or one that just ended
        const int at = ::dirfd(dir);
        while (const dirent* f = ::readdir(dir)) {
            if (!numeric(f->d_name))
                continue;
            struct stat st {};
            if (::fstatat(at, f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == rdev) {
                const pid_t pid = pid_t(std::atol(p->d_name));
                found = PortUser{pid, programname(pid)};
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return found;
}

PortLock::PortLock(PortLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PortLock::Outcome PortLock::take(const std::string& path, PortUser* holder) {
    release();
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", int(::getpid()));
    // Two tries: the second after a stale lock was removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::size_t size = std::strlen(content);
            const bool written = ::write(fd, content, size) == ssize_t(size);
            ::close(fd);
            if (!written) {
                ::unlink(path.c_str());
                return Outcome::unusable;
            }
            path_ = path;
            return Outcome::taken;
        }
        if (errno != EEXIST)
            return Outcome::unusable; // no folder, or no right to write in it
        const std::optional<std::string> text = readsmall(path);
        if (!text) {
            if (errno == ENOENT)
                continue; // its holder just removed it
            if (holder)
                *holder = {};
            return Outcome::refused;
        }
        const pid_t pid = lockpid(*text);
        if (pid > 0 && !running(pid)) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                break;
            continue;
        }
        if (holder)
            *holder = pid > 0 ? PortUser{pid, programname(pid)} : PortUser{};
        return Outcome::refused;
    }
    if (holder)
        *holder = {};
    return Outcome::refused;
}

void PortLock::release() {
    if (path_.empty())
        return;
    // Only our own file goes; one that names someone else was replaced meanwhile.
    if (const std::optional<std::string> text = readsmall(path_);
        text && lockpid(*text) == ::getpid())
        ::unlink(path_.c_str());
    path_.clear();
}

} // namespace quindle
