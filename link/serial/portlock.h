// Keeping off a serial port that another program uses: UUCP lock files and open descriptors.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quindle {

// Another process that uses a port: its PID, and its program name where it can be read.
struct PortUser {
    pid_t pid = 0;
    std::string name; // from /proc/<pid>/comm; empty when unknown
};

// The folder of the lock files: QUINDLE_LOCK_DIR when set and not empty (tests use their own),
// otherwise /run/lock, or /var/lock where /run/lock is missing.
std::string lockfolder();

// The lock file's name for a device path with its symbolic links followed: the path after
// "/dev/" with every "/" made "_", after "LCK..": /dev/pts/3 gives "LCK..pts_3".
std::string lockname(const std::string& realdevice);

// The program name of a process, "" when it cannot be read; control characters read as "?".
std::string programname(pid_t pid);

// True for a character device that is a terminal or may be one: sysfs files every device of
// the kernel under a class, and only the tty class, or none known, counts.
bool terminalclass(dev_t rdev);

// True for the slave side of a pseudo-terminal.
bool pseudoterminal(dev_t rdev);

// Whether pseudo-terminals are searched for other users too: only when QUINDLE_SCAN_PTY is 1.
// The program that plays the board normally holds a pseudo-terminal's other end open.
bool scanpseudoterminals();

// What a search of other processes' descriptors found, and whether it saw them all.
struct OpenerSearch {
    std::optional<PortUser> user; // the first process found holding the device
    bool cut = false;             // the time ran out before every process was looked at
    int processes = 0;            // processes whose descriptors were looked at
};

// How long the driver lets the search run: it runs on the window's thread.
inline constexpr std::chrono::milliseconds openersearchlimit{200};

// A process other than this one that holds the character device rdev open, found among the
// descriptors in /proc/*/fd that this user may read, within limit. A descriptor's link text is
// read first and only one that may be the device (a path under /dev/, or realdevice, the
// device's path with its symbolic links followed) is looked up: looking up a file on a network
// or FUSE file system that does not answer would hold the search up for as long.
OpenerSearch searchopeners(dev_t rdev, const std::string& realdevice,
                           std::chrono::milliseconds limit = openersearchlimit);

// The same within openersearchlimit, for a device under /dev/.
std::optional<PortUser> findopener(dev_t rdev);

// A lock file held by this process: the holder's PID as ten ASCII digits and a newline.
class PortLock {
public:
    enum class Outcome {
        taken,    // the file is ours; a stale one of a process that no longer runs was replaced
        unusable, // the folder cannot take a lock file; the port may be used without one
        refused,  // a running process holds the lock, or the file names no process
    };

    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    PortLock(PortLock&& other) noexcept;
    PortLock& operator=(PortLock&& other) noexcept;
    ~PortLock() { release(); }

    // Takes the lock file at path. On refused, holder tells who holds it (pid 0: nobody known).
    Outcome take(const std::string& path, PortUser* holder = nullptr);
    // Removes the file, if it is still ours.
    void release();
    // The lock file's path while held, otherwise empty.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace quindle
