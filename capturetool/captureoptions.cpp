// The command line of quindle-capture, read with Qt Core's parser.
#include "captureoptions.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cmath>

#include "acquisition.h"

namespace quindle::capture {
namespace {

// Turns the argument list into either a filled CaptureOptions or a CommandLineEnd carrying the
// exit status and the text to print. Checks run in a fixed order, from syntax and stray arguments
// through help and version to the option values, and the first that fails returns, so one error is
// reported at a time. Labels are matched against the amplifierranges and timebases tables, which
// also supply the choices named in the help and error texts. Nothing is printed here and no state
// outlives a call; options not given keep the defaults of CaptureOptions.
const std::string usageline = "Usage: quindle-capture --port NAME [OPTION]...";

// A label as the options compare it: no blanks, lower case, "µ" as "u".
std::string folded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ')
            continue;
        // The micro sign is the two bytes C2 B5 in UTF-8. Both are consumed for one 'u', so "100
        // µs" folds to "100us"; a C2 followed by anything else is copied as it is.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xb5) {
            out += 'u';
            ++i;
            continue;
        }
        // Lowered by hand for ASCII letters alone, so the locale has no say and other bytes pass
        // unchanged.
        out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

// Both sides are folded, so a label "5 V" and a typed "5v" meet as "5v". The result is the row's
// position in the table, the form vrange and timebase are kept in; the first match wins.
template <class Rows>
std::optional<std::int32_t> rowbylabel(const Rows& rows, const std::string& text) {
    const std::string wanted = folded(text);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (folded(rows[i].label) == wanted)
            return std::int32_t(i);
    return std::nullopt;
}

// The labels as the options spell them: without the blank ("0.5V, 5V, ...").
template <class Rows> std::string spelled(const Rows& rows) {
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty())
            out += ", ";
        // Blanks alone are dropped; case and micro sign stay, and folded accepts this spelling
        // back.
        for (const char* c = row.label; *c; ++c)
            if (*c != ' ')
                out += *c;
    }
    return out;
}

// The text for standard output stays empty: the reason and the usage line both go to standard
// error, with status 2.
CommandLineEnd usageerror(const std::string& why) {
    return {usage, {}, "quindle-capture: " + why + "\n" + usageline + "\n"};
}

// A number of seconds: finite, and above zero unless zero is allowed.
std::optional<double> seconds(const QString& text, bool zero) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || (value == 0 && !zero))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> rangeindex(const std::string& text) {
    return rowbylabel(amplifierranges, text);
}

std::optional<std::int32_t> timebaseindex(const std::string& text) {
    return rowbylabel(timebases, text);
}

std::variant<CaptureOptions, CommandLineEnd>
parsecaptureoptions(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(
        "Captures the frames of the serial-line oscilloscope board without a window, answering\n"
        "its idle reports with the range and timebase given, and writes them as they come."));
    // Without a value name the option is a plain flag, as quiet is; with one, the parser demands a
    // value.
    const auto option = [](const char* name, const std::string& text, const char* value = nullptr) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromStdString(text),
                                  value ? QString::fromLatin1(value) : QString());
    };
    const QCommandLineOption port =
        option("port",
               "The board's port: COM1 to COM8, a device path such as /dev/ttyUSB0, or a network "
               "address. Required.",
               "NAME");
    // The defaults named in these help texts are written out by hand, so they must change together
    // with the initial values in CaptureOptions.
    const QCommandLineOption range =
        option("range", "The amplifier range: " + spelled(amplifierranges) + ". Default 5V.", "R");
    const QCommandLineOption timebase =
        option("timebase", "The sample time: " + spelled(timebases) + ". Default 100us.", "T");
    const QCommandLineOption frames = option("frames", "Stop after N frames written.", "N");
    const QCommandLineOption time = option("time", "Stop after S seconds with the port open.", "S");
    const QCommandLineOption csv = option(
        "csv", "Write every frame as CSV rows, in the window's frame log form, to FILE.", "FILE");
    const QCommandLineOption measurements =
        option("measurements",
               "Write a row of readings per frame, the window's measurement log, to FILE.", "FILE");
    const QCommandLineOption record = option(
        "record", "Write the session recording of the bytes received and sent to FILE.", "FILE");
    const QCommandLineOption quiet =
        option("quiet", "No progress line and no summary on standard error.");
    const QCommandLineOption timeout =
        option("timeout",
               "End with status 4 when no frame came for S seconds (default 10, 0 never).", "S");
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's version and end."));
    parser.addOptions({port, range, timebase, frames, time, csv, measurements, record, quiet,
                       timeout, help, version});

    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromLocal8Bit(a.c_str());
    // parse() only reports a failure, where process() would print and exit by itself. That leaves
    // the ending to the caller, and help and version to the checks below.
    if (!parser.parse(args))
        return usageerror(parser.errorText().toStdString());
    if (!parser.positionalArguments().isEmpty())
        return usageerror("Unexpected argument '" + parser.positionalArguments()[0].toStdString() +
                          "'.");
    // Tested before --port is required, so --help works alone. It also wins over --version when
    // both are given.
    if (parser.isSet(help)) {
        // The parser's usage line names the program by the path it was started by; the
        // rest lists the options with their texts.
        const std::string text = parser.helpText().toStdString();
        // The text is kept from its first line end on, so usageline replaces the first line alone.
        return CommandLineEnd{done,
                              usageline + text.substr(text.find('\n')) +
                                  "\nAn output named - is standard output. Exit status: "
                                  "0 done, 2 usage, 3 the port\ndid not open, 4 no frame "
                                  "within the time-out, 5 an output could not be\nwritten.\n",
                              {}};
    }
    if (parser.isSet(version))
        return CommandLineEnd{done, "quindle-capture " QUINDLE_VERSION "\n", {}};

    CaptureOptions o;
    if (!parser.isSet(port))
        return usageerror("No --port given.");
    // The port and the file names go back to the local 8-bit encoding they were read in, as the
    // system expects for paths. Labels use toStdString instead, which gives the UTF-8 that folded
    // looks for.
    o.port = parser.value(port).toLocal8Bit().toStdString();
    if (parser.isSet(range)) {
        const std::optional<std::int32_t> r = rangeindex(parser.value(range).toStdString());
        if (!r)
            return usageerror("No range '" + parser.value(range).toStdString() + "': one of " +
                              spelled(amplifierranges) + ".");
        o.vrange = *r;
    }
    if (parser.isSet(timebase)) {
        const std::optional<std::int32_t> t = timebaseindex(parser.value(timebase).toStdString());
        if (!t)
            return usageerror("No timebase '" + parser.value(timebase).toStdString() +
                              "': one of " + spelled(timebases) + ".");
        o.timebase = *t;
    }
    if (parser.isSet(frames)) {
        bool ok = false;
        // Text such as "1.5" or a number too large clears ok. Zero is refused because in
        // CaptureOptions it means no count, the opposite of stopping early.
        o.frames = parser.value(frames).toULongLong(&ok);
        if (!ok || o.frames == 0)
            return usageerror("--frames takes a whole number above 0, not '" +
                              parser.value(frames).toStdString() + "'.");
    }
    if (parser.isSet(time)) {
        // Zero is refused here, since a stored 0 would mean no limit; --timeout below allows it,
        // as the way to wait for ever.
        const std::optional<double> s = seconds(parser.value(time), false);
        if (!s)
            return usageerror("--time takes seconds above 0, not '" +
                              parser.value(time).toStdString() + "'.");
        o.seconds = *s;
    }
    if (parser.isSet(timeout)) {
        const std::optional<double> s = seconds(parser.value(timeout), true);
        if (!s)
            return usageerror("--timeout takes seconds, 0 or above, not '" +
                              parser.value(timeout).toStdString() + "'.");
        o.timeout = *s;
    }
    // An option not given has an empty value, which is how CaptureOptions says no output.
    o.csv = parser.value(csv).toLocal8Bit().toStdString();
    o.measurements = parser.value(measurements).toLocal8Bit().toStdString();
    o.record = parser.value(record).toLocal8Bit().toStdString();
    int tostdout = 0;
    for (const QCommandLineOption* output : {&csv, &measurements, &record}) {
        // isSet tells an explicit empty name from an absent option; otherwise --csv "" would
        // quietly write nothing.
        if (parser.isSet(*output) && parser.value(*output).isEmpty())
            return usageerror("--" + output->names()[0].toStdString() + " takes a file name.");
        // Each comparison adds 0 or 1, so --csv - with --record - gives 2 and is refused: their
        // contents would mix in one stream.
        tostdout += parser.value(*output) == QLatin1String(standardoutput);
    }
    if (tostdout > 1)
        return usageerror("Only one output can be standard output (-).");
    o.quiet = parser.isSet(quiet);
    return o;
}

} // namespace quindle::capture
