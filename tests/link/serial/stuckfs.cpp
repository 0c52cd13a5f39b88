// A FUSE file system with one file, "stuck", whose lookups are counted and, while armed, take
// up to 3 s to answer: a network or FUSE file system whose server does not reply.
//
//     stuckfs MOUNTPOINT STATEFILE
//
// STATEFILE holds a StuckState that the test maps too: it says when the mount is ready,
// arms the wait and reads the count. The program runs until SIGTERM, then unmounts.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#define STUCKFS_PROGRAM_ONLY
#include "stuckfs.h"

namespace {

StuckState* state = nullptr;

void* init(fuse_conn_info*, fuse_config* config) {
    // Nothing is cached: every stat of the file asks this program.
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, "/stuck") != 0)
        return -ENOENT;
    state->getattrs.fetch_add(1);
    for (int i = 0; i < 300 && state->armed.load(); ++i) {
        const timespec t{0, 10 * 1000 * 1000};
        ::nanosleep(&t, nullptr);
    }
    st->st_mode = S_IFREG | 0666;
    st->st_nlink = 1;
    return 0;
}

int open(const char* path, fuse_file_info*) {
    return std::strcmp(path, "/stuck") == 0 ? 0 : -ENOENT;
}

int read(const char*, char*, size_t, off_t, fuse_file_info*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 64;
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return 66;
    void* shared = ::mmap(nullptr, sizeof(StuckState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (shared == MAP_FAILED)
        return 66;
    state = static_cast<StuckState*>(shared);

    fuse_operations ops{};
    ops.init = init;
    ops.getattr = getattr;
    ops.open = open;
    ops.read = read;
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, argv[0]);
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs || fuse_mount(fs, argv[1]) != 0) {
        state->ready.store(StuckState::refused);
        return 2;
    }
    fuse_session* session = fuse_get_session(fs);
    fuse_set_signal_handlers(session);
    state->ready.store(StuckState::mounted);
    const int result = fuse_loop(fs);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fs);
    fuse_destroy(fs);
    fuse_opt_free_args(&args);
    return result == 0 ? 0 : 1;
}
