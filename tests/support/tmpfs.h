// A small tmpfs of the test program's own, for faults of a full or read-only file system.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace quindle::testsupport {

// The mounts of this test program are its own, so a test that dies leaves none behind on the
// machine. Needs root; false when mounting is not possible here.
inline bool ownmounts() {
    static const bool done = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return done;
}

// A small tmpfs on a folder, unmounted again at the end.
class Tmpfs {
public:
    Tmpfs(const std::string& folder, int kilobytes) : folder_(folder) {
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        mounted_ = ownmounts() && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                          options.c_str()) == 0;
    }
    ~Tmpfs() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    bool setreadonly(bool readonly) {
        return ::mount(nullptr, folder_.c_str(), nullptr,
                       MS_REMOUNT | MS_NOSUID | MS_NODEV | (readonly ? MS_RDONLY : 0),
                       nullptr) == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Fills the file system of the path's folder with one file there; false when it did not fill up.
inline bool fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'x');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

} // namespace quindle::testsupport
