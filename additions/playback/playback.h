// Saved data played back as frames: session recordings, the frame CSV export and the frame log.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framerecord.h"
#include "recordingreader.h"

namespace quindle {

// The settings of frames whose recording holds no replies: asked of the user.
struct FrameSettings {
    std::int32_t vrange = 1;
    std::int32_t timebase = 3;
};

// The frames of a recording, decoded by the link's own decoder: each with the settings of the
// last whole settings reply before its "R" (range byte first, as the board takes them), the
// trigger level of the last idle report, and the time of the record that completed it after
// start. A reply is matched to the idle reports of the board record before it, in order, as the
// window sends it while it decodes that record. A raw recording holds no replies: given names
// the settings of all its frames. Numbered 1.. in the order they came.
std::vector<FrameRecord> recordingframes(const Recording& recording,
                                         std::chrono::system_clock::time_point start,
                                         std::optional<FrameSettings> given = std::nullopt);

// A time written by iso8601 (csvfile.h), "2026-12-21T01:12:17.123Z"; nothing for other text.
std::optional<std::chrono::system_clock::time_point> parseiso8601(const std::string& text);

// Why a file cannot be played: the message names the byte offset, the caller's text the file.
struct PlaybackError {
    std::string message;
    std::size_t offset = 0;
};

// The frames of Quindle's own CSV files: a frame's export (one frame, its settings and time
// from the comment lines above the columns) or a frame log (each frame's comment line before
// its rows). Labels go back to indices through the acquisition tables; an averaged export's
// fractional levels are rounded. Numbered 1.. in the file's order.
struct CsvFrames {
    std::vector<FrameRecord> frames;
    std::optional<PlaybackError> error;
};
CsvFrames csvframes(const std::string& text);

// A file opened for playback: its frames, or for a raw recording the recording itself, whose
// frames need settings given (recordingframes).
struct PlaybackFile {
    enum class Kind { recording, rawrecording, csv };
    Kind kind = Kind::recording;
    std::vector<FrameRecord> frames;
    Recording recording; // of a recording, raw or not
    std::chrono::system_clock::time_point start{};
    // A recording cut short: its whole records are played, and this says where it ends.
    std::optional<std::string> warning;
};
struct PlaybackLoad {
    std::optional<PlaybackFile> file;
    // "<path>: <what> at byte <n>" when the file cannot be played.
    std::string error;
    std::size_t offset = 0;
};
// Reads a file whole: a name ending in ".csv" as CSV, anything else as a recording. Only a
// regular file is read: a FIFO, a device or a folder is refused before it is opened, so
// nothing waits for a writer. A raw recording starts at the file's modification time.
PlaybackLoad loadplayback(const std::string& path);

} // namespace quindle
