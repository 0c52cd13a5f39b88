// The session recording's reader: what the writer wrote comes back, a cut file gives the whole
// records before the cut, bad files are errors that name their byte, and the user guide's
// Python reader reads the same records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "recordfile.h"
#include "recordingreader.h"

namespace {

namespace fs = std::filesystem;
using quindle::RecordKind;
using quindle::SessionRecord;
using Bytes = std::vector<std::uint8_t>;

Bytes frombytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Binary mode keeps the file's bytes as they are. A file that cannot be opened gives an empty
// string, so the failure shows only in the caller's next check.
std::string readall(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

quindle::RecordingRead read(std::string_view b) {
    return quindle::readrecording(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

std::string head(std::string_view text) {
    return quindle::recordinghead(text);
}

std::string record(RecordKind kind, std::uint64_t micros, std::string_view bytes) {
    return quindle::recordbytes(kind, micros, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size());
}

// Gives each test a folder of its own, named after the process and the test, so that tests running
// at the same time in several processes do not share files.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quindle-reader-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The 250 ms past the whole second let a test see that the header keeps milliseconds: this instant
// must come back as 2023-11-14T22:13:20.250Z.
const std::chrono::system_clock::time_point begun{std::chrono::milliseconds(1'700'000'000'250)};

// A session as the window makes one: board chunks of every size up to a full delivery, a
// settings reply after each idle report, one reply cut to its range byte.
struct Session {
    std::vector<SessionRecord> records;
    // Replays the records into a recorder that has been started, board records through received
    // and the others through sent. ASSERT_FALSE returns from this method alone, so after a failure
    // the caller goes on to its own checks.
    void write(quindle::SessionRecorder& recorder) const {
        for (const SessionRecord& r : records) {
            const quindle::RecordError error =
                r.kind == RecordKind::board
                    ? recorder.received(r.micros, r.bytes.data(), r.bytes.size())
                    : recorder.sent(r.micros, r.bytes.data(), r.bytes.size());
            ASSERT_FALSE(error) << *error;
        }
    }
};

// Gives 13 records: six pairs of a board chunk and a settings reply, then one board record with a
// very late time. The times only rise: 3, 1234570, 1234587 and so on.
Session samplesession() {
    Session s;
    std::uint64_t t = 3;
    for (int n = 0; n < 6; ++n) {
        Bytes chunk{'I', std::uint8_t(60 + n), 'P', 'T', 'R'};
        // Five chunks hold 5 + 240 = 245 bytes and the last holds 5 + 2043 = 2048. The cast wraps
        // at 256, so the last chunk contains every byte value.
        for (int i = 0; i < (n == 5 ? 2043 : 240); ++i)
            chunk.push_back(std::uint8_t(n * 31 + i));
        s.records.push_back({RecordKind::board, t, chunk});
        t += 1234567u * std::uint64_t(n + 1);
        s.records.push_back(
            {RecordKind::settings, t, n == 3 ? Bytes{3} : Bytes{3, std::uint8_t(n)}});
        t += 17;
    }
    // A time past 2^32 microseconds (over an hour) keeps its high bytes.
    s.records.push_back({RecordKind::board, (std::uint64_t(1) << 40) + 5, {'F'}});
    return s;
}

TEST_F(Files, WhatTheWriterWroteTheReaderReadsBack) {
    const fs::path path = dir / "session.qrec";
    const Session session = samplesession();
    quindle::SessionRecorder recorder;
    // A port text with a tab and a byte that is not UTF-8: the header stays lines of text.
    ASSERT_FALSE(recorder.start(path.string(), "Quindle 0.1.0", begun,
                                "/dev/serial/by-id/usb-Ger\xc3\xa4t\t\xff"));
    session.write(recorder);
    ASSERT_FALSE(recorder.stop());
    const quindle::RecordingRead r = read(readall(path));
    ASSERT_TRUE(r.recording) << r.error.message;
    EXPECT_FALSE(r.recording->raw);
    EXPECT_EQ(r.recording->version, quindle::recordingversion);
    EXPECT_EQ(r.recording->field("program"), "Quindle 0.1.0");
    EXPECT_EQ(r.recording->field("started"), "2023-11-14T22:13:20.250Z");
    // The two-byte character \xc3\xa4 is valid UTF-8 and stays, while the tab and the lone \xff
    // each turn into one question mark.
    EXPECT_EQ(r.recording->field("port"), "/dev/serial/by-id/usb-Ger\xc3\xa4t??");
    EXPECT_EQ(r.recording->field("missing"), std::nullopt);
    EXPECT_EQ(r.recording->records, session.records);
    EXPECT_FALSE(r.recording->warning);
    // whole counts the bytes up to the end of the last whole record, so for a file with no cut it
    // equals the file size.
    EXPECT_EQ(r.recording->whole, fs::file_size(path));
    // Written back from what was read, the file is the same bytes.
    std::string again = head(r.recording->text);
    for (const SessionRecord& rec : r.recording->records)
        again += quindle::recordbytes(rec.kind, rec.micros, rec.bytes.data(), rec.bytes.size());
    EXPECT_EQ(again, readall(path));
}

// Cut at every byte, a recording gives the whole records before the cut with a warning that
// names the record cut short, or an error inside the header; never anything else.
TEST_F(Files, ACutAtEveryByteGivesTheWholeRecordsBeforeIt) {
    const fs::path path = dir / "cut.qrec";
    Session session;
    session.records = {{RecordKind::board, 1, {'I', 9}},
                       {RecordKind::settings, 900, {1, 3}},
                       {RecordKind::board, 2000, frombytes("PTR0123456789F")},
                       {RecordKind::settings, 3000, {2, 6}}};
    quindle::SessionRecorder recorder;
    ASSERT_FALSE(recorder.start(path.string(), "Quindle 0.1.0", begun, "COM1"));
    // Must be taken between start and the first record, while the header is the only thing
    // written. It is the shortest length at which the loop below expects a recording and not an
    // error.
    const std::size_t headend = recorder.file().written();
    session.write(recorder);
    ASSERT_FALSE(recorder.stop());
    const std::string whole = readall(path);
    // ends[i] is the offset just past record i. With a header of H bytes and a record head of S
    // bytes, the first two ends are H + S + 2 and H + 2S + 4.
    std::vector<std::size_t> ends;
    for (std::size_t at = headend; const SessionRecord& r : session.records)
        ends.push_back(at += quindle::recordheadsize + r.bytes.size());
    ASSERT_EQ(ends.back(), whole.size());

    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const quindle::RecordingRead r = read(std::string_view(whole).substr(0, cut));
        if (cut < headend) {
            ASSERT_FALSE(r.recording);
            EXPECT_EQ(r.error.offset, cut);
            const std::string want = cut == 0 ? "empty file" : "header cut short";
            EXPECT_EQ(r.error.message.rfind(want, 0), 0u) << r.error.message;
            EXPECT_NE(r.error.message.find("at byte " + std::to_string(cut)), std::string::npos);
            continue;
        }
        ASSERT_TRUE(r.recording) << r.error.message;
        // upper_bound finds the first end greater than cut, so its index is the number of ends at
        // or below cut. A cut exactly at ends[0] gives 1: the first record is whole.
        const std::size_t kept =
            std::size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        const std::size_t keptend = kept == 0 ? headend : ends[kept - 1];
        EXPECT_EQ(r.recording->records,
                  std::vector<SessionRecord>(session.records.begin(),
                                             session.records.begin() + long(kept)));
        EXPECT_EQ(r.recording->whole, keptend);
        // A cut exactly between two records leaves nothing half read, so the reader cannot tell it
        // from a complete file and gives no warning.
        if (cut == keptend) {
            EXPECT_FALSE(r.recording->warning) << *r.recording->warning;
        } else {
            ASSERT_TRUE(r.recording->warning);
            EXPECT_EQ(r.recording->warningoffset, keptend);
            EXPECT_EQ(*r.recording->warning,
                      "record cut short: the file ends at byte " + std::to_string(cut) +
                          " inside the record at byte " + std::to_string(keptend));
        }
    }
}

// One malformed input. message leaves out the closing " at byte N", which the test adds from
// offset, so the text and the number are checked against the same value.
struct BadFile {
    const char* name;
    std::string bytes;
    std::string message;
    std::size_t offset;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreAnErrorThatNamesTheByte) {
    const quindle::RecordingRead r = read(GetParam().bytes);
    ASSERT_FALSE(r.recording);
    EXPECT_EQ(r.error.message,
              GetParam().message + " at byte " + std::to_string(GetParam().offset));
    EXPECT_EQ(r.error.offset, GetParam().offset);
}

const std::string magic(quindle::recordingmagic);
// These strings are set up in the order they are defined, so goodtext has to stay above good,
// which is built from it.
const std::string goodtext = "program Quindle 0.1.0\nport COM2\n";
const std::string good = head(goodtext);
const std::string boardrecord = record(RecordKind::board, 5, "I\x7f");

// Overwrites the two version bytes that follow the 8-byte magic, low byte first. Version 0x0100
// becomes the bytes 00 01 and must be reported as 256, which would catch a reader that swaps them.
std::string withversion(std::uint16_t version) {
    std::string b = good;
    b[8] = char(version & 0xFF);
    b[9] = char(version >> 8);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, BadFiles,
    ::testing::Values(
        BadFile{"Empty", "", "empty file: no recording", 0},
        BadFile{"MagicCopiedAsText", "QREC\n\x1a\n" + good.substr(8),
                "damaged magic (a copy as text changes it)", 4},
        BadFile{"MagicWithoutItsEndOfFileMark", "QREC\r\n\n" + good.substr(8),
                "damaged magic (a copy as text changes it)", 6},
        BadFile{"TheFirstLetterAlone", "Q",
                "header cut short: the magic needs 8 bytes, the file ends", 1},
        BadFile{"MagicCutShort", magic.substr(0, 7),
                "header cut short: the magic needs 8 bytes, the file ends", 7},
        BadFile{"VersionCutShort", magic + "\x01",
                "header cut short: the format version needs bytes 8 and 9, the file ends", 9},
        BadFile{"AFutureVersion", withversion(2), "format version 2 (this reader reads 1)", 8},
        BadFile{"AFarFutureVersion", withversion(0x0100),
                "format version 256 (this reader reads 1)", 8},
        BadFile{"VersionZero", withversion(0), "format version 0 (this reader reads 1)", 8},
        BadFile{"TextLengthCutShort", good.substr(0, 11),
                "header cut short: the length of the header text needs bytes 10 and 11, the file "
                "ends",
                11},
        BadFile{"TextCutShort", good.substr(0, good.size() - 5),
                "header cut short: its text of " + std::to_string(goodtext.size()) +
                    " bytes ends at byte " + std::to_string(good.size()) + ", the file ends",
                good.size() - 5},
        BadFile{"TextNotUtf8", head("program Quin\xff\n"), "header text is not UTF-8", 12 + 12},
        BadFile{"TextWithAnOverlongSlash", head("port \xc0\xaf\n"), "header text is not UTF-8",
                12 + 5},
        BadFile{"TextWithASurrogate", head("port \xed\xa0\x80\n"), "header text is not UTF-8",
                12 + 5},
        BadFile{"ALineWithoutAValue", head("program\n"), "header line 1 is not a key and a value",
                12},
        BadFile{"AKeyInCapitals", head("program Quindle\nPort COM2\n"),
                "header line 2 is not a key and a value", 12 + 16},
        BadFile{"AnEmptyLine", head("program Quindle\n\nport COM2\n"),
                "header line 2 is not a key and a value", 12 + 16},
        BadFile{"ALineStartingWithASpace", head(" program Quindle\n"),
                "header line 1 is not a key and a value", 12},
        BadFile{"ACarriageReturnInAValue", head("program Quindle\r\n"),
                "header line 1 is not a key and a value", 12},
        BadFile{"AKeyTwice", head("port COM2\nprogram Quindle\nport COM3\n"),
                "header key \"port\" given twice", 12 + 26},
        BadFile{"AnUnknownKind", good + boardrecord + "A" + boardrecord.substr(1),
                "unknown record kind 0x41", good.size() + boardrecord.size()},
        BadFile{"AKindInLowerCase", good + "b" + boardrecord.substr(1), "unknown record kind 0x62",
                good.size()},
        BadFile{"AnUnknownKindCutShort", good + boardrecord + "\xff", "unknown record kind 0xFF",
                good.size() + boardrecord.size()}),
    [](const auto& info) { return std::string(info.param.name); });

struct RawFile {
    const char* name;
    std::string bytes;
};

void PrintTo(const RawFile& c, std::ostream* os) {
    *os << c.name;
}

class RawFiles : public ::testing::TestWithParam<RawFile> {};

// A file that does not begin as the format does is a recording of the old kind: every byte of
// it is one board record.
TEST_P(RawFiles, AreOneBoardRecordOfEveryByte) {
    const quindle::RecordingRead r = read(GetParam().bytes);
    ASSERT_TRUE(r.recording) << r.error.message;
    EXPECT_TRUE(r.recording->raw);
    EXPECT_TRUE(r.recording->fields.empty());
    ASSERT_EQ(r.recording->records.size(), 1u);
    EXPECT_EQ(r.recording->records[0],
              (SessionRecord{RecordKind::board, 0, frombytes(GetParam().bytes)}));
    EXPECT_EQ(r.recording->whole, GetParam().bytes.size());
    EXPECT_FALSE(r.recording->warning);
}

// Begins with a zero byte, so it also shows that the reader goes by the length and does not stop
// at a terminator.
std::string everyvalue() {
    std::string b;
    for (int v = 0; v < 256; ++v)
        b += char(v);
    return b;
}

// "QX" and "QREX" share only their first letters with the magic and stay raw, while "Q" alone,
// which could still be the start of the magic, is a cut header in the table above.
INSTANTIATE_TEST_SUITE_P(Reader, RawFiles,
                         ::testing::Values(RawFile{"AnIdleReport", "I\x7f"},
                                           RawFile{"ALetterQ", "QX"},
                                           RawFile{"AlmostTheMagic", "QREX\r\n\x1a\n"},
                                           RawFile{"EveryByteValue", everyvalue()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingText, IsKeyValueLinesOrNothingForABadKey) {
    // An empty value still leaves the space after its key. The line format needs it: "program"
    // without one is refused in the table of bad files.
    EXPECT_EQ(quindle::recordingtext({{"program", "Quindle 1"}, {"port", ""}}),
              "program Quindle 1\nport \n");
    EXPECT_EQ(quindle::recordingtext({{"program", "a\nb\x7f"}}), "program a?b?\n");
    // One bad key empties the whole text, even though the program line before it is good, so no
    // partial header comes out.
    for (const char* key : {"", "Port", "two words", "port\n"})
        EXPECT_EQ(quindle::recordingtext({{"program", "Quindle"}, {key, "x"}}), "") << key;
    // What it writes reads back as the same fields.
    const std::vector<std::pair<std::string, std::string>> fields{{"a-b_9", "x y z"}, {"c", ""}};
    const quindle::RecordingRead r = read(head(quindle::recordingtext(fields)));
    ASSERT_TRUE(r.recording) << r.error.message;
    EXPECT_EQ(r.recording->fields, fields);
}

// The Python reader of the user guide, run on the writer's file (cut short inside its last
// record), prints the header lines and the records the C++ reader reads, and the cut.
TEST_F(Files, TheUserGuidesPythonReaderReadsTheSameRecords) {
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The shell returns a nonzero status when the interpreter is missing, and the test is then
    // skipped instead of failed.
    if (std::system((python + " -c 'import struct' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 is not installed";
    std::istringstream guide(readall(QUINDLE_USER_GUIDE));
    std::string line, code;
    // -1 means the block has not been reached; from 0 on it counts the lines of code inside it. A
    // guide that is missing or has no block leaves -1 and fails the check after the loop.
    int lines = -1;
    while (std::getline(guide, line)) {
        if (lines < 0 && line == "```python") {
            lines = 0;
        } else if (lines >= 0 && line == "```") {
            break;
        } else if (lines >= 0) {
            code += line + "\n";
            ++lines;
        }
    }
    ASSERT_GT(lines, 0) << "no ```python block in the user guide";
    EXPECT_LE(lines, 30);
    std::ofstream(dir / "reader.py") << code;

    const fs::path path = dir / "session.qrec";
    const Session session = samplesession();
    {
        quindle::SessionRecorder recorder;
        ASSERT_FALSE(recorder.start(path.string(), "Quindle 0.1.0", begun, "COM2"));
        session.write(recorder);
        ASSERT_FALSE(recorder.stop());
        // Appends the first 13 bytes of one more record after the recorder has stopped. That
        // record is short of its end, so both readers must leave it out and report the cut.
        std::ofstream(path, std::ios::binary | std::ios::app)
            << record(RecordKind::board, 99, "IPTR").substr(0, 13);
    }
    const quindle::RecordingRead r = read(readall(path));
    ASSERT_TRUE(r.recording) << r.error.message;
    ASSERT_TRUE(r.recording->warning);
    ASSERT_EQ(r.recording->records.size(), session.records.size());
    std::string want;
    for (const auto& [key, value] : r.recording->fields)
        want += key + ": " + value + "\n";
    for (const SessionRecord& rec : r.recording->records) {
        // The parentheses matter: they make a std::string first, and the kind's character is put
        // before it. Without them, char + " " would be pointer arithmetic. The first sample record
        // gives its kind, then " 3 245 " and hex beginning 493c505452.
        want += char(rec.kind) +
                (" " + std::to_string(rec.micros) + " " + std::to_string(rec.bytes.size()) + " ");
        for (const std::uint8_t b : rec.bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            want += hex;
        }
        want += "\n";
    }
    want += "cut short: the record at byte " + std::to_string(r.recording->warningoffset) +
            " is not whole\n";

    const std::string command = python + " " + (dir / "reader.py").string() + " " + path.string();
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string got;
    char buffer[4096];
    // Reads until the script closes its end of the pipe. Calling pclose earlier would lose the
    // rest of the output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        got.append(buffer, n);
    // pclose gives the script's exit status, so the script must end with status 0 even for a cut
    // recording.
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(got, want);
}

} // namespace
