// The window's command line, read with Qt's parser.
#include "windowoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace quindle {
namespace {

// The options QGuiApplication and QApplication take out of the command line themselves on
// Linux, with whether each takes a value: the parser must know them so that it does not call
// them unknown, and it keeps them out of the help.
struct ToolkitOption {
    const char* name;
    bool value;
};
constexpr ToolkitOption toolkitoptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"testability", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

const QString usage =
    QStringLiteral("Usage: quindle [--port NAME [--connect]] [--help] [--version]");

} // namespace

std::variant<WindowOptions, CommandLineEnd> parsewindowoptions(const QStringList& arguments) {
    QCommandLineParser parser;
    // The toolkit's options start with one dash: "-platform offscreen" is one option and its
    // value, not seven letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("The window of the serial-line oscilloscope: the board's captures, their\n"
                       "spectrum and its state, at the range and sample time chosen in it."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's version and end."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Put NAME in the port box: COM1 to COM8, a device path such as "
                       "/dev/ttyUSB0, or a network address."),
        QStringLiteral("NAME"));
    const QCommandLineOption connect(
        QStringLiteral("connect"),
        QStringLiteral("Open the port in the box as the tick button does once the window shows."));
    parser.addOptions({port, connect, help, version});
    for (const ToolkitOption& t : toolkitoptions) {
        QCommandLineOption option(QString::fromLatin1(t.name), QString(),
                                  t.value ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments))
        return CommandLineEnd{2, {}, "quindle: " + parser.errorText() + '\n' + usage + '\n'};
    if (!parser.positionalArguments().isEmpty())
        return CommandLineEnd{2,
                              {},
                              "quindle: Unexpected argument '" + parser.positionalArguments()[0] +
                                  "'.\n" + usage + '\n'};
    if (parser.isSet(help)) {
        // The parser's own usage line names the program by the path it was started by.
        const QString text = parser.helpText();
        return CommandLineEnd{0, usage + text.mid(text.indexOf(QLatin1Char('\n'))), {}};
    }
    if (parser.isSet(version))
        return CommandLineEnd{0, QStringLiteral("quindle " QUINDLE_VERSION "\n"), {}};
    WindowOptions options;
    if (parser.isSet(port))
        options.port = parser.value(port);
    options.connect = parser.isSet(connect);
    return options;
}

} // namespace quindle
