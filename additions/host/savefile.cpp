// Writing the program's files: the replace rule and the non-blocking, regular-file-only open.
//
// Written on the system's calls rather than on QSaveFile: QSaveFile opens the name itself with
// a blocking open when it writes in place (a FIFO without a reader then holds the window),
// renames its temporary file over whatever the name is (a FIFO or a device node would be
// replaced by a regular file), and gives its own texts instead of the system's reason. The
// recordings, which use no Qt, open their files by the same rule.
#include "savefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quindle {

namespace {

SaveFailure failed(SaveFailure::Stage stage, int error) {
    return SaveFailure{stage, error};
}

// Zero, or the error number of the write that failed.
int writeall(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        size -= std::size_t(n);
    }
    return 0;
}

// Hands the data to the disk and closes; zero or the error number. /dev/null cannot be
// synced, which is no failure.
int finish(int fd) {
    int error = 0;
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

std::optional<SaveFailure> writeinplace(const std::string& path, const void* data,
                                        std::size_t size) {
    SaveFailure failure;
    const int fd = openforwriting(path, &failure);
    if (fd < 0)
        return failure;
    int error = writeall(fd, data, size);
    const int finished = finish(fd);
    if (error == 0)
        error = finished;
    if (error != 0)
        return failed(SaveFailure::Stage::write, error);
    return std::nullopt;
}

// A name for the temporary file beside the target, hidden and unlikely to exist.
std::string tempname(const std::string& folder, const std::string& base) {
    static std::minstd_rand next{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder + "/." + base + ".";
    for (int i = 0; i < 6; ++i)
        name += digits[next() % 36];
    return name;
}

} // namespace

std::string SaveFailure::reason() const {
    return error == notregularfile ? std::string("Not a regular file") : std::strerror(error);
}

std::string savemessage(const std::string& path, const SaveFailure& failure) {
    if (failure.stage == SaveFailure::Stage::create)
        return "Cannot create file " + path;
    return "Cannot write to " + path + ": " + failure.reason();
}

bool isdevnull(const struct stat& info) {
    return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
}

int openforwriting(const std::string& path, SaveFailure* failure) {
    auto fail = [failure](int error) {
        if (failure)
            *failure = failed(SaveFailure::Stage::create, error);
        return -1;
    };
    // Looked at before it is opened: opening a FIFO waits for a reader, and opening a device
    // does what the device does on an open (a serial line raises its modem lines).
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !isdevnull(info))
        return fail(S_ISDIR(info.st_mode) ? EISDIR : SaveFailure::notregularfile);
    // Non-blocking all the same, for a name that became a FIFO meanwhile; on a regular file
    // the flag changes nothing but that a leased file is refused instead of waited for.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode) && !isdevnull(info))
        error = SaveFailure::notregularfile;
    else if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return fail(error);
    }
    return fd;
}

std::optional<SaveFailure> savefile(const std::string& path, const void* data, std::size_t size) {
    using Stage = SaveFailure::Stage;
    // A symbolic link stays a link: the file it names is replaced.
    std::string target = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real))
            target = real;
        exists = ::stat(target.c_str(), &info) == 0;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        if (isdevnull(info))
            return writeinplace(target, data, size);
        return failed(Stage::create, S_ISDIR(info.st_mode) ? EISDIR : SaveFailure::notregularfile);
    }
    // A file that may not be written is left alone, although the folder would let it be
    // replaced.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(Stage::create, errno);

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = tempname(folder, base);
        // A replacement starts with no more rights than the file it replaces, so nobody can
        // open it on its way to a file they may not read.
        fd = ::open(temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                    exists ? (info.st_mode & 0777) : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // The folder takes no new file (or no longer name): an existing file is written in
        // place, and a new one fails as its own open says.
        if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG)
            return writeinplace(target, data, size);
        return failed(Stage::create, errno);
    }
    if (exists)
        (void)::fchmod(fd, info.st_mode & 07777);
    int error = writeall(fd, data, size);
    const int finished = finish(fd);
    if (error == 0)
        error = finished;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return failed(Stage::write, error);
    }
    return std::nullopt;
}

} // namespace quindle
