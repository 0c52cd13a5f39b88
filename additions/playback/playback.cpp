// Saved data played back as frames.
#include "playback.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition.h"
#include "devicelink.h"

namespace quindle {
namespace {

// The port of a played recording takes what the window replied, as the record of the reply
// says: a reply of one byte was cut after the range, and none at all means the port took
// nothing.
class ReplayPort : public TCommPortDriverBase {
public:
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return true; }
    std::int32_t send(const void* /*DataPtr*/, std::int32_t DataSize) override {
        // Counts calls, not bytes: after take(1) the first send reports its whole size and the
        // second reports 0.
        if (taken_ >= taking_)
            return 0;
        ++taken_;
        return DataSize;
    }
    void take(std::size_t bytes) {
        // Starts the count again for each reply, so sends of the idle report before do not use up
        // this one's allowance.
        taking_ = bytes;
        taken_ = 0;
    }

private:
    std::size_t taking_ = 0, taken_ = 0;
};

// The link's decoder with nothing to show: the idle report's reply is set to the recorded one
// before the decoder builds it, and each frame it completes is kept.
class ReplayLink : public TDeviceLink {
public:
    std::deque<std::vector<std::uint8_t>> replies; // of the board record being decoded
    std::optional<FrameSettings> given;
    std::chrono::system_clock::time_point at{};
    std::vector<FrameRecord> frames;

    void Timer() override {
        // Runs while recordingframes feeds a board record, so the fields describe the decoder at
        // the moment the frame is complete. The port is missing here; recordingframes fills it in
        // afterwards.
        FrameRecord f;
        f.samples = samples;
        // Given settings override the captured ones for every frame, so a raw recording is shown
        // at one range and one sample time throughout.
        f.vrange = given ? given->vrange : capturevrange();
        f.timebase = given ? given->timebase : capturetimebase();
        f.triglevel = triglevel;
        f.captured = at;
        // Counted before the frame is added, so the first one gets number 1.
        f.number = frames.size() + 1;
        frames.push_back(f);
    }

protected:
    TCommPortDriverBase& commport() override { return port_; }
    void setlamp(Lamp, bool) override {}
    void setstatustext(std::string_view) override {}
    // Called by the idle report before it builds its reply from vrange and timebase.
    void setleveltext(std::string_view) override {
        // With no recorded reply left, the port takes nothing and vrange and timebase keep their
        // values.
        if (replies.empty()) {
            port_.take(0);
            return;
        }
        // A copy, since pop_front destroys the element. Each idle report uses up one reply, which
        // keeps the two in step.
        const std::vector<std::uint8_t> reply = replies.front();
        replies.pop_front();
        // One send is allowed for each recorded byte, two at most: the range and then the sample
        // time.
        port_.take(std::min<std::size_t>(reply.size(), 2));
        if (!reply.empty())
            vrange = reply[0];
        // A reply of bytes 2 and 5 sets range 2 and sample time 5; a reply of the byte 2 alone
        // changes the range and leaves the sample time as it was.
        if (reply.size() > 1)
            timebase = reply[1];
    }
    void setvoltstext(std::string_view) override {}
    std::string decimalseparator() const override { return "."; }

private:
    ReplayPort port_;
};

std::string_view trim(std::string_view s) {
    // Dropping the carriage return lets files with CRLF line ends read like those with plain
    // newlines.
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

// Labels must match the table exactly, with no surrounding spaces, so callers trim first where
// spaces may occur.
std::optional<std::int32_t> rangeindex(std::string_view label) {
    for (std::size_t i = 0; i < amplifierranges.size(); ++i)
        if (label == amplifierranges[i].label)
            return std::int32_t(i);
    return std::nullopt;
}

std::optional<std::int32_t> timebaseindex(std::string_view label) {
    for (std::size_t i = 0; i < timebases.size(); ++i)
        if (label == timebases[i].label)
            return std::int32_t(i);
    return std::nullopt;
}

std::optional<double> number(std::string_view s) {
    s = trim(s);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12x" and an empty cell give nothing. from_chars ignores
    // the locale, so the decimal separator is a point on every system.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// The text after a key up to the end, e.g. "range 5 V" -> "5 V".
std::optional<std::string_view> after(std::string_view line, std::string_view key) {
    // substr stops at the end of a line shorter than the key, so such a line simply does not
    // match.
    if (line.substr(0, key.size()) != key)
        return std::nullopt;
    return line.substr(key.size());
}

// "100 us (period 0.0001 s)" or "100 us (0.0001 s)" -> "100 us".
std::string_view beforeparen(std::string_view s) {
    const std::size_t p = s.find(" (");
    return trim(p == std::string_view::npos ? s : s.substr(0, p));
}

PlaybackError csverror(std::string what, std::size_t line, std::size_t offset) {
    return {"line " + std::to_string(line) + ": " + what + " at byte " + std::to_string(offset),
            offset};
}

// The settings of a frame log's frame line: "# frame 3 captured <time>, port <port>, range 5 V,
// sample time 100 us (0.0001 s), trigger level 127 (2.49 V)".
bool logframeline(std::string_view line, FrameRecord& f) {
    const std::size_t captured = line.find(" captured ");
    const std::size_t port = line.find(", port ");
    // The port is sought from the front and the settings from the back, so a port name that itself
    // contains ", range " stays whole.
    const std::size_t range = line.rfind(", range ");
    const std::size_t sample = line.rfind(", sample time ");
    const std::size_t trigger = line.rfind(", trigger level ");
    // All five keys must be there and in this order; the lengths taken below are differences of
    // their positions and would wrap round otherwise.
    if (captured == std::string_view::npos || port == std::string_view::npos ||
        range == std::string_view::npos || sample == std::string_view::npos ||
        trigger == std::string_view::npos ||
        !(captured < port && port < range && range < sample && sample < trigger))
        return false;
    // The constants added to the positions here and below are the lengths of the keys: " captured
    // " has 10 characters, ", range " has 8.
    const auto time = parseiso8601(std::string(line.substr(captured + 10, port - captured - 10)));
    const auto r = rangeindex(line.substr(range + 8, sample - range - 8));
    const auto t = timebaseindex(beforeparen(line.substr(sample + 14, trigger - sample - 14)));
    const auto level = number(beforeparen(line.substr(trigger + 16)));
    // Checked before the first assignment, so a line that fails leaves the frame as it was.
    if (!time || !r || !t || !level)
        return false;
    f.captured = *time;
    f.port = std::string(line.substr(port + 7, range - port - 7));
    f.vrange = *r;
    f.timebase = *t;
    f.triglevel = std::int32_t(std::lround(*level));
    return true;
}

} // namespace

// Feeds the board records one after another to a single decoder, so a frame begun in one record
// can be completed by a later one. Before each record the decoder is given the replies and the
// time that belong to it.
std::vector<FrameRecord> recordingframes(const Recording& recording,
                                         std::chrono::system_clock::time_point start,
                                         std::optional<FrameSettings> given) {
    ReplayLink link;
    // The window's start values, as the decoder begins with them.
    link.vrange = 1;
    link.timebase = 3;
    link.given = given;
    const std::vector<SessionRecord>& records = recording.records;
    const std::string port = recording.field("port").value_or("");
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind != RecordKind::board)
            continue;
        // Replies the last board record did not use must not answer the idle reports of this one.
        link.replies.clear();
        // Only the settings records directly behind the board record are its replies; the first
        // record of another kind ends them. The outer loop meets them again and passes over them,
        // as they are not board records.
        for (std::size_t j = i + 1; j < records.size() && records[j].kind == RecordKind::settings;
             ++j)
            link.replies.push_back(records[j].bytes);
        // Set before decoding, because Timer stamps the frames with it. A record at 1500000
        // microseconds lies 1.5 s after start.
        link.at = start + std::chrono::microseconds(records[i].micros);
        // One record may complete no frame, one or several; those from this index on are the ones
        // it added.
        const std::size_t before = link.frames.size();
        // In pieces the decoder takes at once, as a port delivers them.
        const std::vector<std::uint8_t>& bytes = records[i].bytes;
        link.CommPortDriverReceiveData(nullptr, bytes.data(), std::int32_t(bytes.size()));
        for (std::size_t k = before; k < link.frames.size(); ++k)
            link.frames[k].port = port;
    }
    return link.frames;
}

std::optional<std::chrono::system_clock::time_point> parseiso8601(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char z = 0;
    int used = 0;
    // The return value counts the eight values but not the %n, which tells how much text was used.
    // The widths are upper limits, so the length is checked too: a month written as "1" leaves 23
    // characters instead of 24.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &y, &mo, &d, &h, &mi, &s, &ms,
                    &z, &used) != 8 ||
        z != 'Z' || std::size_t(used) != text.size() || text.size() != 24)
        return std::nullopt;
    std::tm utc{};
    // A tm counts years from 1900 and months from 0: December 2026 becomes 126 and 11.
    utc.tm_year = y - 1900;
    utc.tm_mon = mo - 1;
    utc.tm_mday = d;
    utc.tm_hour = h;
    utc.tm_min = mi;
    utc.tm_sec = s;
    // timegm reads the fields as UTC, which the Z stands for; mktime would take them as local
    // time.
    const std::time_t seconds = timegm(&utc);
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)) +
           std::chrono::milliseconds(ms);
}

// Reads the text in one pass. The line of column names decides between an export and a log;
// comment lines supply the settings, rows fill the current frame, and finish moves it to the
// result. On an error the frames completed so far remain in the result beside it.
CsvFrames csvframes(const std::string& text) {
    CsvFrames out;
    if (text.empty()) {
        out.error = PlaybackError{"empty file: no frame at byte 0", 0};
        return out;
    }
    FrameRecord head;     // what the comment lines said so far
    bool log = false;     // a frame log: "frame" in front of every row
    bool columns = false; // the column names were read
    bool framed = false;  // a frame line (log) or the export's comment lines were read
    // The number in the rows of the current log frame, used only to see that they belong together;
    // the frames returned are numbered afresh.
    std::int64_t lognumber = -1;
    // Samples read into the current frame, which is also the index the next row must carry.
    std::size_t filled = 0;
    FrameRecord current;
    std::size_t pos = 0;
    // Closes the current frame, at the next frame line of a log and at the end of the text.
    // Returns false, with the error set, unless the frame has exactly 240 samples.
    const auto finish = [&](std::size_t line, std::size_t offset) -> bool {
        // Nothing is open, as before the first frame line of a log, so there is nothing to close.
        if (!framed && filled == 0)
            return true;
        if (filled != 240) {
            out.error = csverror("a frame of " + std::to_string(filled) + " samples (240 needed)",
                                 line, offset);
            return false;
        }
        current.number = out.frames.size() + 1;
        out.frames.push_back(current);
        filled = 0;
        framed = false;
        return true;
    };
    // Whether the comment lines named a range and a sample time; the values in head alone could
    // not tell.
    bool seenrange = false, seentime = false;
    for (std::size_t line = 1; pos < text.size(); ++line) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then ends up past the size and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string_view l = trim(std::string_view(text).substr(pos, end - pos));
        // Errors give the byte at which the line starts, before trimming, not the cell at fault.
        const std::size_t offset = pos;
        pos = end + 1;
        if (l.empty())
            continue;
        if (l.front() == '#') {
            const std::string_view c = trim(l.substr(1));
            if (log) {
                // Other comments within a log are passed over.
                if (c.substr(0, 6) == "frame ") {
                    // The frame before must be closed first, as the next statement overwrites it.
                    if (!finish(line, offset))
                        return out;
                    current = FrameRecord{};
                    if (!logframeline(c, current)) {
                        out.error = csverror("a frame line without its settings", line, offset);
                        return out;
                    }
                    framed = true;
                }
                continue;
            }
            // An export holds a single frame, so its comments all belong above the column names.
            if (columns) {
                out.error = csverror("a comment among the rows", line, offset);
                return out;
            }
            if (auto v = after(c, "captured ")) {
                // A time that cannot be read leaves the default and is no error, and so does a
                // trigger level; an unknown range or sample time ends the reading.
                if (auto t = parseiso8601(std::string(trim(*v))))
                    head.captured = *t;
            } else if (auto p = after(c, "port ")) {
                head.port = std::string(*p);
            } else if (auto r = after(c, "range ")) {
                const auto index = rangeindex(trim(*r));
                if (!index) {
                    out.error =
                        csverror("unknown range \"" + std::string(trim(*r)) + "\"", line, offset);
                    return out;
                }
                head.vrange = *index;
                seenrange = true;
            } else if (auto t = after(c, "sample time ")) {
                const auto index = timebaseindex(beforeparen(*t));
                if (!index) {
                    out.error =
                        csverror("unknown sample time \"" + std::string(beforeparen(*t)) + "\"",
                                 line, offset);
                    return out;
                }
                head.timebase = *index;
                seentime = true;
            } else if (auto g = after(c, "trigger level ")) {
                if (const auto level = number(beforeparen(*g)))
                    head.triglevel = std::int32_t(std::lround(*level));
            }
            continue;
        }
        if (!columns) {
            if (l == "frame,index,time_s,level,volts") {
                log = true;
            } else if (l == "index,time_s,level,volts") {
                // The export's frame takes both from head, so they must have been given by now. A
                // log is not held to this, since each of its frame lines brings its own.
                if (!seenrange || !seentime) {
                    out.error = csverror("no range or sample time above the columns", line, offset);
                    return out;
                }
                // From here on the rows fill a frame that starts out with the settings gathered
                // above the columns.
                current = head;
                framed = true;
            } else {
                out.error =
                    csverror("not a frame file of Quindle's: no column names", line, offset);
                return out;
            }
            columns = true;
            continue;
        }
        // A row: [frame,]index,time_s,level,volts.
        std::vector<std::string_view> cells;
        // Empty cells are kept, so "0,,127," still splits into four and the later columns stay in
        // place.
        for (std::size_t start = 0;;) {
            const std::size_t comma = l.find(',', start);
            cells.push_back(l.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                            : comma - start));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        // A log row has the frame number in front, which shifts the other columns by one: five
        // cells instead of four.
        const std::size_t first = log ? 1 : 0;
        // In a log this also refuses rows that come before any frame line.
        if (cells.size() != 4 + first || !framed) {
            out.error = csverror("not a row of a frame", line, offset);
            return out;
        }
        // Only the index and the level are read; time and volts are not looked at.
        const auto index = number(cells[first]);
        const auto level = number(cells[first + 2]);
        // An export has no frame column, so a 0 stands in to pass the check below.
        const auto frame = log ? number(cells[0]) : std::optional<double>(0);
        // The index must count up from 0 without gaps or repeats. The comparisons are negated so
        // that "nan", which from_chars accepts as a number, is refused as well.
        if (!index || !level || !frame || *index != double(filled) || !(*level >= 0) ||
            !(*level <= 255)) {
            out.error = csverror("a row out of order or out of range", line, offset);
            return out;
        }
        if (log) {
            // The first row of a frame sets the number that its other rows must repeat.
            if (filled == 0)
                lognumber = std::int64_t(*frame);
            else if (std::int64_t(*frame) != lognumber) {
                out.error = csverror("a row of another frame", line, offset);
                return out;
            }
        }
        // A row with index 240 passes the order check when 240 samples are in, so it has to be
        // stopped here, before the write.
        if (filled >= 240) {
            out.error = csverror("more than 240 rows in a frame", line, offset);
            return out;
        }
        // A level of 127.4 becomes 127 and 127.5 becomes 128; the range check above keeps the
        // result within a byte.
        current.samples[filled++] = std::uint8_t(std::lround(*level));
    }
    // No line is left to name, so the message is replaced by one about the end of the file. The
    // count is still there, as finish resets it only on success.
    if (!finish(0, text.size())) {
        out.error->message = "the file ends inside a frame of " + std::to_string(filled) +
                             " samples at byte " + std::to_string(text.size());
        return out;
    }
    // Reached by a text of comments alone, or a log that ends after its column names.
    if (out.frames.empty())
        out.error = PlaybackError{"no frame in the file at byte " + std::to_string(text.size()),
                                  text.size()};
    return out;
}

PlaybackLoad loadplayback(const std::string& path) {
    PlaybackLoad load;
    // Each failure leaves through here, so file stays empty whenever error is set.
    const auto fail = [&](const std::string& what, std::size_t offset) {
        load.error = path + ": " + what;
        load.offset = offset;
        return load;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(std::string("cannot open: ") + std::strerror(errno) + " at byte 0", 0);
    if (!S_ISREG(info.st_mode))
        return fail(std::string(S_ISDIR(info.st_mode) ? "a folder" : "not a regular file") +
                        ", nothing to play at byte 0",
                    0);
    // Non-blocking, should the name have turned into a FIFO meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(std::string("cannot open: ") + std::strerror(errno) + " at byte 0", 0);
    // Asks the open descriptor, since the path may name something else by now. It also refills
    // info, so the modification time used below is that of the file being read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file, nothing to play at byte 0", 0);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A read may return less than asked for, so the loop goes on until 0 marks the end; one
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept before the close, which may change errno.
            const int error = errno;
            ::close(fd);
            return fail(std::string("cannot read: ") + std::strerror(error) + " at byte " +
                            std::to_string(bytes.size()),
                        bytes.size());
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    PlaybackFile file;
    // The length is checked first because size() - 4 would wrap round for a shorter path. The
    // comparison is case sensitive: "a.CSV" is read as a recording.
    const bool csv = path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
    if (csv) {
        CsvFrames frames = csvframes(bytes);
        if (frames.error)
            return fail(frames.error->message, frames.error->offset);
        file.kind = PlaybackFile::Kind::csv;
        file.frames = std::move(frames.frames);
        load.file = std::move(file);
        return load;
    }
    RecordingRead read =
        readrecording(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!read.recording)
        return fail(read.error.message, read.error.offset);
    file.recording = std::move(*read.recording);
    file.warning = file.recording.warning;
    // The frames stay empty for a raw recording; the caller decodes them with recordingframes once
    // the settings are chosen.
    if (file.recording.raw) {
        file.kind = PlaybackFile::Kind::rawrecording;
        file.start = std::chrono::system_clock::time_point(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    } else {
        file.kind = PlaybackFile::Kind::recording;
        const auto started = file.recording.field("started");
        // A missing start time and an unreadable one end alike, as the times of the frames are
        // counted from it.
        const auto t = started ? parseiso8601(*started) : std::nullopt;
        if (!t)
            return fail("no start time in the header at byte " + std::to_string(recordingheadsize),
                        recordingheadsize);
        file.start = *t;
        file.frames = recordingframes(file.recording, file.start);
        if (file.frames.empty())
            return fail("no frame in the file at byte " + std::to_string(file.recording.whole),
                        file.recording.whole);
    }
    load.file = std::move(file);
    return load;
}

} // namespace quindle
