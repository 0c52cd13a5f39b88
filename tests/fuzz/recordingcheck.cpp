// The fuzz target's check of the session recording's reader, and its seed files.
#include "recordingcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recordingreader.h"

namespace quindlefuzz {
namespace {

// Calls abort itself rather than using assert, so the checks still stop the run in builds that
// define NDEBUG.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "quindle fuzz: broken invariant: %s\n", what);
        std::abort();
    }
}

// The message ends with the byte it names, and that byte lies within the file or at its end.
void checkoffset(const std::string& message, std::size_t offset, std::size_t size) {
    // The leading space is part of the match, so offset 12 needs " at byte 12" and a message
    // ending in 112 fails. Those are 11 characters, and the message must be longer, so some text
    // has to come before them.
    const std::string tail = " at byte " + std::to_string(offset);
    require(message.size() > tail.size() &&
                message.compare(message.size() - tail.size(), tail.size(), tail) == 0,
            "a reader's message names its byte last");
    require(offset <= size, "a reader's byte lies within the file");
}

} // namespace

// Ends in one of three ways: an error, a raw file or a parsed recording. The first two return
// early, because the checks further down need a header and a version.
RecordingStats runrecording(const std::uint8_t* data, std::size_t size) {
    const quindle::RecordingRead r = quindle::readrecording(data, size);
    RecordingStats stats;
    if (!r.recording) {
        checkoffset(r.error.message, r.error.offset, size);
        // Compares at most four bytes, so a two-byte file "QR" may be an error but "QX" may not.
        // Testing for size 0 first keeps memcmp away from the data pointer of an empty input.
        require(size == 0 || std::memcmp(data, "QREC", std::min<std::size_t>(size, 4)) == 0,
                "only an empty file or one that begins as the format is an error");
        return stats;
    }
    const quindle::Recording& rec = *r.recording;
    stats.read = true;
    stats.raw = rec.raw;
    stats.records = rec.records.size();
    stats.cut = rec.warning.has_value();
    if (rec.raw) {
        // The size comparison must come before memcmp, which would otherwise read past the end of
        // a shorter record.
        require(rec.records.size() == 1 && rec.records[0].micros == 0 &&
                    rec.records[0].bytes.size() == size && rec.whole == size &&
                    std::memcmp(rec.records[0].bytes.data(), data, size) == 0,
                "a raw file is one board record of every byte");
        return stats;
    }
    require(rec.version == quindle::recordingversion, "only the known version reads");
    require(rec.whole <= size, "the whole records end within the file");
    // Holds in both directions: a warning with nothing left over fails, and so do leftover bytes
    // without a warning.
    require(rec.warning.has_value() == (rec.whole < size), "a warning exactly for a cut");
    if (rec.warning) {
        require(rec.warningoffset == rec.whole, "the warning names the record cut short");
        checkoffset(*rec.warning, rec.warningoffset, size);
    }
    // Written back, what was read is the file up to the end of its last whole record.
    std::string again = quindle::recordinghead(rec.text);
    for (const quindle::SessionRecord& record : rec.records) {
        require(record.kind == quindle::RecordKind::board ||
                    record.kind == quindle::RecordKind::settings,
                "a record of a known kind");
        again += quindle::recordbytes(record.kind, record.micros, record.bytes.data(),
                                      record.bytes.size());
    }
    // With the sizes equal and whole already known to be within the file, memcmp stays inside both
    // buffers.
    require(again.size() == rec.whole && std::memcmp(again.data(), data, rec.whole) == 0,
            "what was read is written back as the same bytes");
    // Header text that doesn't end in a newline is exempt from the match. Empty text is not, and
    // testing for it first keeps back() off an empty string.
    require(quindle::recordingtext(rec.fields) == rec.text ||
                (!rec.text.empty() && rec.text.back() != '\n'),
            "the fields are the header text's lines");
    return stats;
}

std::vector<RecordingSeed> recordingseeds() {
    using quindle::RecordKind;
    const auto record = [](RecordKind kind, std::uint64_t micros,
                           const std::vector<std::uint8_t>& b) {
        return quindle::recordbytes(kind, micros, b.data(), b.size());
    };
    std::vector<std::uint8_t> frame{'P', 'T', 'R'};
    // The samples wrap at 256: i = 85 gives 255 and i = 86 gives 2.
    for (int i = 0; i < 240; ++i)
        frame.push_back(std::uint8_t(i * 3));
    frame.push_back('F');
    const std::string good =
        quindle::recordinghead("program Quindle 0.1.0\nstarted 2025-12-21T01:12:17.123Z\n"
                               "port COM2\n") +
        record(RecordKind::board, 0, {'I', 0x7F}) + record(RecordKind::settings, 850, {1, 3}) +
        record(RecordKind::board, 1200, frame) + record(RecordKind::board, 501200, {'I', 0x80}) +
        record(RecordKind::settings, 502000, {3, 6});
    const auto bytes = [](const std::string& s) {
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    std::vector<std::uint8_t> raw{'I', 0x7F, 'P', 'T'};
    // Skips the frame's own P and T, which raw already holds, and continues from its R, giving 4 +
    // 242 = 246 bytes.
    raw.insert(raw.end(), frame.begin() + 2, frame.end());
    // The expected values are read, raw, records and cut, in that order. Dropping the last byte of
    // the good file breaks its fifth record, so four whole ones remain and cut is true.
    return {
        {"recording", bytes(good), {true, false, 5, false}},
        {"recording-raw", raw, {true, true, 1, false}},
        {"recording-cut", bytes(good.substr(0, good.size() - 1)), {true, false, 4, true}},
    };
}

} // namespace quindlefuzz
