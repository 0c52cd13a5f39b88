// Writing the program's files by one rule: opened without waiting, regular files only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quindle {

// Why a file was not written: at its making (or opening), or while it was written, with the
// system's error number (notregularfile for a name that is neither a regular file nor
// /dev/null).
struct SaveFailure {
    enum class Stage { create, write };
    static constexpr int notregularfile = -1;
    Stage stage = Stage::create;
    int error = 0;

    // The system's reason: "No space left on device", "Not a regular file", ...
    std::string reason() const;
};

// The text of the error box: "Cannot create file <path>" when the file could not be made,
// "Cannot write to <path>: <reason>" when writing it failed.
std::string savemessage(const std::string& path, const SaveFailure& failure);

// True for /dev/null itself (the character device, under whatever name).
bool isdevnull(const struct stat& info);

// Opens a file to be written from its start, creating it (mode 0666 less the umask) or
// emptying an existing one. Nothing waits: a FIFO, a device other than /dev/null and a folder
// are refused without being opened, and a name that turns into one meanwhile is refused after
// a non-blocking open. The descriptor is close-on-exec and never a controlling terminal;
// -1 with *failure set when refused.
int openforwriting(const std::string& path, SaveFailure* failure);

// Writes the bytes as the file under exactly that name. An existing file is replaced only
// when the new one is complete: a temporary file beside it is written, handed to the disk
// and renamed over it, with the old file's permission bits. An existing file that may not be
// written is not replaced, even where the folder would allow it; where the folder takes no
// new file, an existing one is written in place. /dev/null takes the bytes; any other name
// that is not a regular file is refused. Nothing is left behind on a failure but what an
// in-place write had written.
std::optional<SaveFailure> savefile(const std::string& path, const void* data, std::size_t size);

} // namespace quindle
