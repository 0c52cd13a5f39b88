// The command line of quindle-capture: the options it reads, and the ends it makes at once.
#include <gtest/gtest.h>

#include "acquisition.h"
#include "captureoptions.h"
#include "casename.h"

namespace {

using quindle::capture::CaptureOptions;
using quindle::capture::CommandLineEnd;

// A row is one of two kinds, told apart by options alone. When options holds a value, the test
// compares it and returns before looking at status or text; when it is empty, status and text
// describe the expected end. Rows that expect options therefore carry 0 and an empty text only to
// fill the remaining members.
struct Reading {
    const char* name;
    std::vector<std::string> args; // after the program's name
    // The options read, or nothing: an end with this status and this text in its output.
    std::optional<CaptureOptions> options;
    int status;
    const char* text; // in standard output for status 0, in standard error otherwise
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Reading. Without it a failing row would be shown as raw bytes.
void PrintTo(const Reading& r, std::ostream* os) {
    *os << r.name;
}

// The expected options start from the defaults of CaptureOptions, and port is set before change
// runs, so a row can still replace it. A change that does nothing gives what a command line of
// just --port COM2 must produce.
CaptureOptions with(std::function<void(CaptureOptions&)> change) {
    CaptureOptions o;
    o.port = "COM2";
    change(o);
    return o;
}

class CaptureCommandLine : public ::testing::TestWithParam<Reading> {};

TEST_P(CaptureCommandLine, ReadsTheOptionsOrEnds) {
    const Reading& row = GetParam();
    // The parser is given the program's path in front of the options, as main receives it, so the
    // rows leave it out.
    std::vector<std::string> args{"/usr/bin/quindle-capture"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const auto got = quindle::capture::parsecaptureoptions(args);
    if (row.options) {
        // The message after the assertion is evaluated only on failure, so std::get does not throw
        // for a row whose options were read.
        ASSERT_TRUE(std::holds_alternative<CaptureOptions>(got))
            << std::get<CommandLineEnd>(got).err;
        const CaptureOptions& o = std::get<CaptureOptions>(got);
        const CaptureOptions& w = *row.options;
        // The comparison goes field by field, so a field added to CaptureOptions stays unchecked
        // until it gets a line here.
        EXPECT_EQ(o.port, w.port);
        EXPECT_EQ(o.vrange, w.vrange);
        EXPECT_EQ(o.timebase, w.timebase);
        EXPECT_EQ(o.frames, w.frames);
        EXPECT_EQ(o.seconds, w.seconds);
        EXPECT_EQ(o.timeout, w.timeout);
        EXPECT_EQ(o.csv, w.csv);
        EXPECT_EQ(o.measurements, w.measurements);
        EXPECT_EQ(o.record, w.record);
        EXPECT_EQ(o.quiet, w.quiet);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLineEnd>(got));
    const CommandLineEnd& end = std::get<CommandLineEnd>(got);
    EXPECT_EQ(end.status, row.status);
    // An end writes to one stream only: status 0 to standard output, any other status to standard
    // error. The other text must be empty, so that output piped elsewhere never mixes with a
    // complaint.
    const std::string& shown = row.status == 0 ? end.out : end.err;
    const std::string& silent = row.status == 0 ? end.err : end.out;
    EXPECT_NE(shown.find(row.text), std::string::npos) << shown;
    EXPECT_EQ(silent, "");
    // The leading line break in the searched text requires the usage to start on a new line after
    // the message, not to open the output.
    if (row.status == 2) {
        EXPECT_NE(end.err.find("\nUsage: quindle-capture --port NAME"), std::string::npos);
    }
}

// The rows cover both sides of each rule. "-4" and "-1" must be taken as the values of their
// options and refused for their range, not read as further options. "nan" needs a row of its own
// because every ordered comparison with it is false, so a plain test for "0 or below" would let it
// pass.
const Reading readings[] = {
    {"the defaults", {"--port", "COM2"}, with([](CaptureOptions&) {}), 0, ""},
    {"everything",
     {"--port", "/dev/ttyUSB0", "--range", "20V", "--timebase", "1ms", "--frames", "100", "--time",
      "2.5", "--timeout", "0", "--csv", "-", "--measurements", "m.csv", "--record", "s.qrec",
      "--quiet"},
     with([](CaptureOptions& o) {
         o.port = "/dev/ttyUSB0";
         // Ranges and timebases are kept as positions in their tables, counted from 0: 20V is the
         // fourth range, hence 3, and 1ms the seventh timebase, hence 6.
         o.vrange = 3;
         o.timebase = 6;
         o.frames = 100;
         o.seconds = 2.5;
         o.timeout = 0;
         o.csv = "-";
         o.measurements = "m.csv";
         o.record = "s.qrec";
         o.quiet = true;
     }),
     0,
     ""},
    {"the forms with equals signs",
     {"--port=tcp://127.0.0.1:4000", "--range=0.5V", "--timebase=10us"},
     with([](CaptureOptions& o) {
         o.port = "tcp://127.0.0.1:4000";
         o.vrange = 0;
         o.timebase = 0;
     }),
     0,
     ""},
    {"help", {"--help"}, std::nullopt, 0, "--timebase <T>"},
    {"help among others", {"--port", "COM2", "-h"}, std::nullopt, 0, "--measurements <FILE>"},
    {"version", {"--version"}, std::nullopt, 0, "quindle-capture " QUINDLE_VERSION "\n"},
    {"no port", {"--frames", "3"}, std::nullopt, 2, "quindle-capture: No --port given."},
    {"a port without its name", {"--port"}, std::nullopt, 2, "Missing value after '--port'."},
    {"an unknown option",
     {"--port", "COM2", "--bogus"},
     std::nullopt,
     2,
     "Unknown option 'bogus'."},
    {"an argument", {"--port", "COM2", "extra"}, std::nullopt, 2, "Unexpected argument 'extra'."},
    {"no such range",
     {"--port", "COM2", "--range", "3V"},
     std::nullopt,
     2,
     "No range '3V': one of 0.5V, 5V, 10V, 20V."},
    {"no such timebase",
     {"--port", "COM2", "--timebase", "2ms"},
     std::nullopt,
     2,
     "No timebase '2ms': one of 10us, 20us, 50us, 100us, 200us, 500us, 1ms."},
    {"no frames",
     {"--port", "COM2", "--frames", "0"},
     std::nullopt,
     2,
     "--frames takes a whole number above 0, not '0'."},
    {"frames below zero",
     {"--port", "COM2", "--frames", "-4"},
     std::nullopt,
     2,
     "--frames takes a whole number above 0"},
    {"frames that are no number",
     {"--port", "COM2", "--frames", "ten"},
     std::nullopt,
     2,
     "--frames takes a whole number above 0"},
    {"no time",
     {"--port", "COM2", "--time", "0"},
     std::nullopt,
     2,
     "--time takes seconds above 0, not '0'."},
    {"a time that is no number",
     {"--port", "COM2", "--time", "nan"},
     std::nullopt,
     2,
     "--time takes seconds above 0"},
    {"a time-out below zero",
     {"--port", "COM2", "--timeout", "-1"},
     std::nullopt,
     2,
     "--timeout takes seconds, 0 or above, not '-1'."},
    {"two outputs on standard output",
     {"--port", "COM2", "--csv", "-", "--record", "-"},
     std::nullopt,
     2,
     "Only one output can be standard output (-)."},
    {"an output without a name",
     {"--port", "COM2", "--csv="},
     std::nullopt,
     2,
     "--csv takes a file name."},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CaptureCommandLine, ::testing::ValuesIn(readings),
                         quindle::testsupport::PrintedName());

// Every range and timebase of the window's tables by its label, with and without the blank,
// in either case, and the micro sign as u; nothing else names one.
TEST(CaptureSettingsNames, EveryLabelOfTheTablesInEachSpelling) {
    // For "100 us" this gives "100 us", "100us", "100US" and the label with the micro sign for its
    // u. A label without "us", such as "5 V", comes back unchanged as its last spelling.
    const auto spellings = [](std::string label) {
        std::string bare;
        for (char c : label)
            if (c != ' ')
                bare += c;
        std::string upper = bare;
        // The cast matters because std::toupper is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        std::string micro = label;
        if (const std::size_t u = micro.find("us"); u != std::string::npos)
            micro.replace(u, 1, "\u00b5");
        return std::vector<std::string>{label, bare, upper, micro};
    };
    for (std::size_t i = 0; i < quindle::amplifierranges.size(); ++i)
        for (const std::string& s : spellings(quindle::amplifierranges[i].label))
            EXPECT_EQ(quindle::capture::rangeindex(s), std::int32_t(i)) << s;
    for (std::size_t i = 0; i < quindle::timebases.size(); ++i)
        for (const std::string& s : spellings(quindle::timebases[i].label))
            EXPECT_EQ(quindle::capture::timebaseindex(s), std::int32_t(i)) << s;
    // Each of these goes to both lookups, so an entry must be a name in neither table. They
    // include bare numbers, a bare unit, values the tables lack and, in "10 us 10", a valid label
    // with text after it, which a prefix match would accept.
    for (const char* none : {"", "5", "V", "50V", "0.5", "1 s", "100ms", "10 us 10"}) {
        EXPECT_EQ(quindle::capture::rangeindex(none), std::nullopt) << none;
        EXPECT_EQ(quindle::capture::timebaseindex(none), std::nullopt) << none;
    }
}

} // namespace
