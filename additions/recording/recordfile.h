// Files that grow while the link runs: the session recording and the CSV frame log.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "csvfile.h"
#include "framerecord.h"
#include "recordingreader.h"

namespace quindle {

// What went wrong, for the error box; nothing when all went well.
using RecordError = std::optional<std::string>;

// Where a file that grows is written: a file by its path, or a descriptor already open, such as
// standard output (a pipe or a terminal as well as a file), under a name for the error texts.
struct RecordTarget {
    RecordTarget(std::string file) : path(std::move(file)) {} // NOLINT(google-explicit-constructor)
    static RecordTarget descriptor(int fd, std::string name) {
        RecordTarget target(std::move(name));
        target.fd = fd;
        return target;
    }
    std::string path; // the file's path, or the descriptor's name
    int fd = -1;      // the descriptor, written through a copy of its own; -1 for a path
};

// A file written as data comes: every append goes straight to the file with write(2), so
// nothing waits in the program and a crash of the program loses nothing; sync() starts
// handing it to the disk without waiting (the window calls it once a second), and close()
// waits until it is there. After an error the file keeps everything written before it, and
// the caller stops.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates the file, or empties an existing one; anything but a regular file or /dev/null
    // is refused, and nothing waits (openforwriting, export/savefile.h). A descriptor is taken
    // as it is, through a copy that close() closes, and its own writes may wait: the program
    // that gives it has chosen to.
    RecordError open(const RecordTarget& target);
    RecordError append(const void* data, std::size_t size);
    RecordError append(std::string_view text) { return append(text.data(), text.size()); }
    // Starts writing the file's data to the disk; an error also when the file lost its name
    // (its folder was removed), since nothing written from then on could be found again.
    RecordError sync();
    // Cuts the file back to its first size bytes, where the next append goes; a file that
    // cannot be cut (/dev/null) is left as it is.
    void truncate(std::uint64_t size);
    // Syncs, waits until the data is on the disk, and closes; nothing to do when not open.
    RecordError close();

    bool isopen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    std::uint64_t written() const { return written_; }

private:
    RecordError failure(const char* what, int error);

    int fd_ = -1;
    std::string path_;
    std::uint64_t written_ = 0;
};

// The session recording: a header naming the program, the start and the port, then a record
// of every chunk received from the board and of every settings reply sent, each with its time
// (recordingreader.h). A write that fails cuts the file back to its last whole record, so what
// was recorded before stays readable.
class SessionRecorder {
public:
    RecordError start(const RecordTarget& target, std::string_view program,
                      std::chrono::system_clock::time_point started, std::string_view port);
    // micros: the time since the recording started, on a monotonic clock.
    RecordError received(std::uint64_t micros, const std::uint8_t* data, std::size_t size) {
        return record(RecordKind::board, micros, data, size);
    }
    RecordError sent(std::uint64_t micros, const std::uint8_t* data, std::size_t size) {
        return record(RecordKind::settings, micros, data, size);
    }
    RecordError sync() { return file_.sync(); }
    RecordError stop() { return file_.close(); }
    bool running() const { return file_.isopen(); }
    const RecordFile& file() const { return file_; }

private:
    // More than a record holds goes into several records of the same time.
    RecordError record(RecordKind kind, std::uint64_t micros, const std::uint8_t* data,
                       std::size_t size);

    RecordFile file_;
};

// A log of frames: a head when it starts, then each frame's text rows as the frame comes. The
// two functions say what it logs.
class RowLog {
public:
    using Head = std::string (*)(std::string_view program,
                                 std::chrono::system_clock::time_point begun);
    using Rows = std::string (*)(const FrameRecord& frame);
    RowLog(Head head, Rows rows) : head_(head), rows_(rows) {}

    RecordError start(const RecordTarget& target, std::string_view program,
                      std::chrono::system_clock::time_point begun);
    RecordError frame(const FrameRecord& frame);
    RecordError sync() { return file_.sync(); }
    RecordError stop() { return file_.close(); }
    bool running() const { return file_.isopen(); }
    const RecordFile& file() const { return file_; }
    std::uint64_t frames() const { return frames_; }

private:
    Head head_;
    Rows rows_;
    RecordFile file_;
    std::uint64_t frames_ = 0;
};

// The frame log: every frame drawn as rows of a CSV file in the export's columns with the
// frame number in front (csvfile.h).
class FrameLog : public RowLog {
public:
    FrameLog() : RowLog(frameloghead, framelogrows) {}
};

} // namespace quindle
