// Files that grow while the link runs.
#include "recordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csvfile.h"
#include "savefile.h"

namespace quindle {

// Writes growing files straight to a descriptor and builds two recorders on that. RecordFile owns
// the descriptor and counts the bytes that went out; SessionRecorder uses that count to cut away a
// record that failed halfway, while RowLog appends text rows and counts frames. Errors come back
// as optional strings, empty on success. Appending needs a successful open() first, and the
// destructor closes a file still open but drops its error.
RecordFile::~RecordFile() {
    close();
}

RecordError RecordFile::failure(const char* what, int error) {
    return std::string(what) + " " + path_ + ": " + std::strerror(error);
}

RecordError RecordFile::open(const RecordTarget& target) {
    // A file still open is finished first; otherwise its descriptor would be lost when fd_ is
    // overwritten below.
    close();
    path_ = target.path;
    written_ = 0;
    if (target.fd >= 0) {
        // The copy belongs to this object, so close() leaves the caller's descriptor open. It is
        // also closed on exec, so child programs do not inherit it.
        fd_ = ::fcntl(target.fd, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0)
            return failure("Cannot write to", errno);
        return std::nullopt;
    }
    // A FIFO or a device would hold the window at its open or at every write; only a regular
    // file (or /dev/null) is recorded into.
    SaveFailure refused;
    fd_ = openforwriting(path_, &refused);
    if (fd_ < 0)
        return "Cannot create file " + path_ + ": " + refused.reason();
    return std::nullopt;
}

RecordError RecordFile::append(const void* data, std::size_t size) {
    if (fd_ < 0)
        return "Not recording: " + path_;
    const char* p = static_cast<const char*>(data);
    // write() may take only part of the data: if 4 of 10 bytes go out, p moves on by 4 and 6
    // remain. A signal only repeats the call, and a result of 0 is reported as a full disk instead
    // of looping forever.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure("Cannot write to", n < 0 ? errno : ENOSPC);
        p += n;
        size -= std::size_t(n);
        written_ += std::uint64_t(n);
    }
    return std::nullopt;
}

RecordError RecordFile::sync() {
    if (fd_ < 0)
        return std::nullopt;
    struct stat info {};
    // A deleted file still accepts writes through its open descriptor; only the link count of 0
    // shows it.
    if (::fstat(fd_, &info) == 0 && info.st_nlink == 0)
        return failure("The file was removed:", ENOENT);
    // The write to the disk is started, not waited for: the window calls this every second,
    // and a slow disk must not hold it. close() waits for it.
    if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL &&
        errno != ESPIPE && errno != EROFS)
        return failure("Cannot write to", errno);
    return std::nullopt;
}

void RecordFile::truncate(std::uint64_t size) {
    if (fd_ < 0)
        return;
    // ftruncate() does not move the write position, so without the lseek() the next append would
    // leave a gap of zeros.
    if (::ftruncate(fd_, off_t(size)) == 0 && ::lseek(fd_, off_t(size), SEEK_SET) >= 0)
        written_ = size;
}

RecordError RecordFile::close() {
    if (fd_ < 0)
        return std::nullopt;
    RecordError error = sync();
    // EINVAL and EROFS mean that the descriptor cannot be synced, as with a pipe. An earlier error
    // is kept.
    if (!error && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        error = failure("Cannot write to", errno);
    if (::close(fd_) != 0 && !error && errno != EINTR)
        error = failure("Cannot write to", errno);
    fd_ = -1;
    return error;
}

RecordError SessionRecorder::start(const RecordTarget& target, std::string_view program,
                                   std::chrono::system_clock::time_point started,
                                   std::string_view port) {
    if (RecordError error = file_.open(target))
        return error;
    const std::string text = recordingtext({{"program", std::string(program)},
                                            {"started", iso8601(started)},
                                            {"port", std::string(port)}});
    const std::string head = recordinghead(text);
    if (RecordError error = file_.append(head)) {
        file_.truncate(0);
        return error;
    }
    return std::nullopt;
}

RecordError SessionRecorder::record(RecordKind kind, std::uint64_t micros, const std::uint8_t* data,
                                    std::size_t size) {
    // An append of no bytes still checks the descriptor, so this returns the "Not recording"
    // error.
    if (!file_.isopen())
        return file_.append(data, 0);
    std::string out;
    for (std::size_t at = 0; at < size; at += recordmaxbytes)
        out += recordbytes(kind, micros, data + at, std::min(recordmaxbytes, size - at));
    // All parts of a chunk go out in one append, so a failure removes the whole chunk.
    const std::uint64_t whole = file_.written();
    if (RecordError error = file_.append(out)) {
        file_.truncate(whole);
        return error;
    }
    return std::nullopt;
}

RecordError RowLog::start(const RecordTarget& target, std::string_view program,
                          std::chrono::system_clock::time_point begun) {
    frames_ = 0;
    if (RecordError error = file_.open(target))
        return error;
    return file_.append(head_(program, begun));
}

RecordError RowLog::frame(const FrameRecord& frame) {
    if (RecordError error = file_.append(rows_(frame)))
        return error;
    ++frames_;
    return std::nullopt;
}

} // namespace quindle
