// UUCP lock files and the search of other processes' descriptors for a device.
#include "portlock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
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

// A descriptor that is closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A small regular file opened for reading. Anyone may make files in the lock folder: a FIFO
// or a device put there must not hold the program up.
int openregular(const std::string& path, struct stat* st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The text of an open file from its start, at most 4 kB.
std::string readfrom(int fd) {
    std::string text;
    char buf[64];
    while (text.size() < 4096) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, off_t(text.size()));
        if (n > 0)
            text.append(buf, std::size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return text;
}

// The whole of a small regular file, or nothing when it cannot be read.
std::optional<std::string> readsmall(const std::string& path) {
    struct stat st {};
    const Descriptor fd(openregular(path, &st));
    if (fd.get() < 0)
        return std::nullopt;
    return readfrom(fd.get());
}

bool samefile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

OpenerSearch searchopeners(dev_t rdev, const std::string& realdevice,
                           std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + limit;
    OpenerSearch result;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return result;
    const std::string self = std::to_string(::getpid());
    // The kernel writes a descriptor's link text from its own tables, without asking the file
    // system. Only a path under /dev/ or the device's own path can be the device (sockets, pipes
    // and files elsewhere cannot), so only those are looked up.
    auto candidate = [&](const char* text, std::size_t size) {
        const std::string_view target(text, size);
        return target.rfind("/dev/", 0) == 0 ||
               (!realdevice.empty() && target.rfind(realdevice, 0) == 0 &&
                (target.size() == realdevice.size() ||
                 target.substr(realdevice.size()) == " (deleted)"));
    };
    // Whether another process is left to look at: the time ran out before it.
    auto more = [&] {
        while (const dirent* p = ::readdir(proc))
            if (numeric(p->d_name) && self != p->d_name)
                return true;
        return false;
    };
    std::size_t looked = 0;
    while (!result.user && !result.cut) {
        if (clock::now() >= deadline) {
            result.cut = more();
            break;
        }
        const dirent* p = ::readdir(proc);
        if (!p)
            break;
        if (!numeric(p->d_name) || self == p->d_name)
            continue;
        const std::string fds = std::string(p->d_name) + "/fd";
        const int fd = ::openat(::dirfd(proc), fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            continue; // another user's process, or one that just ended
        }
        ++result.processes;
        const int at = ::dirfd(dir);
        while (const dirent* f = ::readdir(dir)) {
            if (!numeric(f->d_name))
                continue;
            // A process may hold a million descriptors: the time is looked at among them too.
            if (++looked % 256 == 0 && clock::now() >= deadline) {
                result.cut = true;
                break;
            }
            char target[PATH_MAX + 16];
            const ssize_t n = ::readlinkat(at, f->d_name, target, sizeof target);
            if (n <= 0 || !candidate(target, std::size_t(n)))
                continue;
            struct stat st {};
            if (::fstatat(at, f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == rdev) {
                const pid_t pid = pid_t(std::atol(p->d_name));
                result.user = PortUser{pid, programname(pid)};
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return result;
}

std::optional<PortUser> findopener(dev_t rdev) {
    return searchopeners(rdev, {}).user;
}

PortLock::PortLock(PortLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

namespace {

// The name this process's lock is written under before it gets the lock's name: LTMP.<pid>.<n>
// in the lock's folder, unique among the processes that run and the locks of this one.
std::string ownname(const std::string& path) {
    static std::atomic<unsigned> next{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + "LTMP." + std::to_string(::getpid()) + "." + std::to_string(next++);
}

// A whole new file with text in it, or -1 with errno set. O_EXCL: an existing one stays.
int writenew(const std::string& name, const char* text, struct stat* st) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    const std::size_t size = std::strlen(text);
    errno = 0;
    // Readable by everyone whatever the umask: other users' programs read the PID in it, and
    // take it over once it is stale.
    if (::fchmod(fd, 0644) != 0 || ::write(fd, text, size) != ssize_t(size) ||
        ::fstat(fd, st) != 0) {
        const int error = errno != 0 ? errno : ENOSPC;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

void pausebriefly() {
    const timespec t{0, 1000 * 1000};
    ::nanosleep(&t, nullptr);
}

} // namespace

// Why exactly one of any number of takers holds the lock, with its file under the lock's name:
//
// - A lock file is whole before it has the lock's name: it is written under a name of its own
//   and linked to the lock's name, and link() fails where that name exists. So a file under the
//   name is never half written, and two creators cannot both succeed.
// - A stale file is taken over only by a taker that holds flock() on it, has seen since that the
//   name still leads to it (same device and inode) and that it still names the ended process.
//   The descriptor stays open from the first read on, so the inode cannot be freed and its
//   number given to a newer file: same device and inode means the same file.
// - The taker then swaps its own lock in with renameat2(RENAME_EXCHANGE). The name never stands
//   empty, so no one can create a lock in between, and what comes out under the taker's own
//   name is checked: the stale file is removed; anything else goes straight back by a second
//   exchange.
// - Two Quindles that found the same stale file take its flock in turn. The first swaps and
//   wins; the second then finds the name leading elsewhere, reads the winner's running PID and
//   is refused. No Quindle can change the name meanwhile: it could only create (the name
//   exists) or swap out a stale file whose flock it holds, which is this one.
// - A program that takes no flock but creates its lock exclusively never finds the name free
//   during a take-over. One that removes a stale file without such care and puts its own there
//   just before the exchange has its file given back; against its removal of others' files
//   nothing here can help, nor could it before.
//
// Where the file system has no hard links, the lock is created under its name with O_EXCL; with
// no exchange, the stale file is removed by name under the flock. Both are as safe among
// Quindles; the first lets a reader see the file empty for a moment, which it refuses.
PortLock::Outcome PortLock::take(const std::string& path, PortUser* holder) {
    release();
    auto refused = [holder](PortUser who) {
        if (holder)
            *holder = std::move(who);
        return Outcome::refused;
    };
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", int(::getpid()));

    const std::string own = ownname(path);
    struct stat ownst {};
    int ownfd = writenew(own, content, &ownst);
    if (ownfd < 0 && errno == EEXIST) {
        ::unlink(own.c_str()); // left by an ended process that had this PID
        ownfd = writenew(own, content, &ownst);
    }
    if (ownfd < 0) {
        // No folder, or no right to write in it: the port is used without a lock of its own, but
        // a running holder's lock there still keeps it off the port.
        struct stat st {};
        if (const Descriptor found(openregular(path, &st)); found.get() >= 0) {
            const pid_t pid = lockpid(readfrom(found.get()));
            if (pid <= 0)
                return refused({});
            if (running(pid))
                return refused({pid, programname(pid)});
        }
        return Outcome::unusable;
    }
    ::close(ownfd);
    // The own name goes on every way out: after a link it is a second name of the lock, after
    // an exchange it is the stale file.
    struct Cleanup {
        const std::string& name;
        bool keep = false; // the own name holds another program's file that could not go back
        ~Cleanup() {
            if (!keep)
                ::unlink(name.c_str());
        }
    } cleanup{own};

    bool links = true;
    // Takers that keep finding the file changed under them give up at last.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline)
            return refused({});
        struct stat made {};
        int result = 0;
        if (links) {
            result = ::link(own.c_str(), path.c_str());
            made = ownst;
        } else if (const int fd = writenew(path, content, &made); fd >= 0) {
            ::close(fd);
        } else {
            result = -1;
        }
        if (result == 0) {
            // The name leads to this process's file: nobody replaced it at once.
            if (struct stat now{}; ::lstat(path.c_str(), &now) == 0 && samefile(now, made)) {
                path_ = path;
                return Outcome::taken;
            }
            continue;
        }
        if (links && errno == EPERM) {
            links = false; // a file system without hard links
            continue;
        }
        if (errno != EEXIST)
            return Outcome::unusable;

        struct stat st {};
        const Descriptor found(openregular(path, &st));
        if (found.get() < 0) {
            if (errno == ENOENT)
                continue; // its holder just removed it
            return refused({});
        }
        const pid_t pid = lockpid(readfrom(found.get()));
        if (pid <= 0)
            return refused({});
        if (running(pid))
            return refused({pid, programname(pid)});

        // Stale. Another taker holds its flock for the moment it takes to swap it out.
        const bool flocked = ::flock(found.get(), LOCK_EX | LOCK_NB) == 0;
        if (!flocked && errno == EWOULDBLOCK) {
            pausebriefly();
            continue;
        }
        if (struct stat now{}; ::lstat(path.c_str(), &now) != 0 || !samefile(now, st) ||
                               lockpid(readfrom(found.get())) != pid)
            continue; // replaced or rewritten since it was read: looked at again
        if (links &&
            ::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            if (struct stat out{}; ::lstat(own.c_str(), &out) == 0 && samefile(out, st)) {
                path_ = path;
                return Outcome::taken;
            }
            // Another program's lock came just before the swap: it goes back as it was.
            if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
                cleanup.keep = ::rename(own.c_str(), path.c_str()) != 0;
                return refused({});
            }
            continue;
        }
        if (links && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return refused({}); // another user's file in a sticky folder, say
        // Removing by name is safe among takers only under the flock, which this file system
        // may not give.
        if (!flocked)
            return refused({});
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return refused({});
    }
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
