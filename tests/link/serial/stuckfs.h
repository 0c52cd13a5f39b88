// A file on a file system that does not answer: the stuckfs program mounted for one test.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// What stuckfs and the test share through a mapped file.
struct StuckState {
    enum : int { starting = 0, mounted = 1, refused = 2 };
    std::atomic<int> ready{starting};
    std::atomic<int> armed{0};    // while 1, a lookup of the file waits (3 s at most)
    std::atomic<int> getattrs{0}; // lookups of the file that reached the server
};

#ifndef STUCKFS_PROGRAM_ONLY

// Mounts stuckfs in a fresh folder under /tmp for the life of the object. Where the machine
// takes no FUSE mount (no /dev/fuse, or mounting refused), mounted() is false and why() says
// what failed, for the test to be skipped.
class StuckFs {
public:
    explicit StuckFs(const char* program) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no usable /dev/fuse: " + std::string(std::strerror(errno));
            return;
        }
        char name[] = "/tmp/quindle-stuckfs-XXXXXX";
        if (!::mkdtemp(name)) {
            why_ = "no folder for the mount";
            return;
        }
        folder_ = name;
        mount_ = folder_ / "mnt";
        std::filesystem::create_directory(mount_);
        const std::string statefile = folder_ / "state";
        const int fd = ::open(statefile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, sizeof(StuckState)) != 0) {
            why_ = "no state file";
            if (fd >= 0)
                ::close(fd);
            return;
        }
        void* shared =
            ::mmap(nullptr, sizeof(StuckState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (shared == MAP_FAILED) {
            why_ = "state file not mapped";
            return;
        }
        state_ = new (shared) StuckState;
        server_ = ::fork();
        if (server_ == 0) {
            ::execl(program, program, mount_.c_str(), statefile.c_str(), nullptr);
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (state_->ready.load() == StuckState::starting &&
               std::chrono::steady_clock::now() < deadline) {
            if (int status = 0; ::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (state_->ready.load() != StuckState::mounted)
            why_ = "the FUSE mount was refused here";
    }
    StuckFs(const StuckFs&) = delete;
    StuckFs& operator=(const StuckFs&) = delete;
    ~StuckFs() {
        if (state_)
            state_->armed.store(0);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        if (state_ && state_->ready.load() == StuckState::mounted)
            ::umount2(mount_.c_str(), MNT_DETACH); // in case the server could not unmount
        if (state_)
            ::munmap(state_, sizeof(StuckState));
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    // The file whose lookups are counted and, while armed, answered only after a long wait.
    std::string file() const { return (mount_ / "stuck").string(); }
    int getattrs() const { return state_->getattrs.load(); }
    void arm(bool on) { state_->armed.store(on ? 1 : 0); }

private:
    std::filesystem::path folder_, mount_;
    StuckState* state_ = nullptr;
    pid_t server_ = -1;
    std::string why_;
};

#endif
