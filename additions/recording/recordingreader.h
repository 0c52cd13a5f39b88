// The session recording's file format: its header and records, read back and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quindle {

// "QREC" and then bytes that a text-mode copy changes: CR LF, the DOS end-of-file mark and LF.
inline constexpr std::string_view recordingmagic{"QREC\r\n\x1a\n", 8};
inline constexpr std::uint16_t recordingversion = 1;
// The magic, the version and the length of the header text.
inline constexpr std::size_t recordingheadsize = 12;
// A record's kind, time and length before its bytes.
inline constexpr std::size_t recordheadsize = 11;
inline constexpr std::size_t recordmaxbytes = 0xFFFF;

enum class RecordKind : std::uint8_t {
    board = 'B',    // bytes received from the board
    settings = 'S', // a settings reply sent by the program
};

struct SessionRecord {
    RecordKind kind = RecordKind::board;
    std::uint64_t micros = 0; // since the recording started, on a monotonic clock
    std::vector<std::uint8_t> bytes;
    bool operator==(const SessionRecord&) const = default;
};

struct Recording {
    // A file that does not begin with "QREC" (or, shorter, the start of it): the board's bytes
    // of the old kind, one board record at time 0.
    bool raw = false;
    std::uint16_t version = 0;
    std::string text; // the header text as it stands in the file
    std::vector<std::pair<std::string, std::string>> fields; // its lines, in order
    std::vector<SessionRecord> records;
    // The end of the last whole record; less than the file's size when the file is cut short.
    std::size_t whole = 0;
    // A record cut short at the end of the file: what every record before it was read with.
    std::optional<std::string> warning;
    std::size_t warningoffset = 0;

    // The value of a header line, or nothing when no line has that key.
    std::optional<std::string> field(std::string_view key) const;
};

struct RecordingError {
    std::string message; // names the byte offset; the caller puts the file's name in front
    std::size_t offset = 0;
};

struct RecordingRead {
    std::optional<Recording> recording; // nothing when error holds the reason
    RecordingError error;
};

RecordingRead readrecording(const std::uint8_t* data, std::size_t size);

// The header lines, each "key value" and a line feed: keys of lowercase letters, digits, '-'
// and '_' (empty text when a key is not one), values of UTF-8 without control characters, where
// anything else becomes '?'.
std::string recordingtext(const std::vector<std::pair<std::string, std::string>>& fields);
// The magic, the version and the text, which must be shorter than 64 KiB.
std::string recordinghead(std::string_view text);
// One record of at most recordmaxbytes bytes.
std::string recordbytes(RecordKind kind, std::uint64_t micros, const std::uint8_t* data,
                        std::size_t size);

} // namespace quindle
