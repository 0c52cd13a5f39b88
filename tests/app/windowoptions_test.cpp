// The window's command line: what it reads, and the window it starts (the port box, the link).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "casename.h"
#include "fakewindow.h"
#include "qtprint.h"
#include "spin.h"
#include "windowoptions.h"
#include "windowstart.h"

namespace {

using quindle::CommandLineEnd;
using quindle::WindowOptions;

struct Reading {
    std::vector<const char*> args; // after the program's name
    // A window with these options, or an end with this status and these texts in its output.
    bool window;
    const char* port; // nullptr: none given
    bool connect;
    int status;
    const char* out;
    const char* err;
};

void PrintTo(const Reading& r, std::ostream* os) {
    *os << (r.args.empty() ? "no arguments" : "args");
    for (const char* a : r.args)
        *os << ' ' << a;
}

class WindowCommandLine : public ::testing::TestWithParam<Reading> {};

TEST_P(WindowCommandLine, ReadsTheOptionsOrEndsWithItsStatus) {
    const Reading& row = GetParam();
    QStringList args{QStringLiteral("/usr/bin/quindle")};
    for (const char* a : row.args)
        args << QString::fromUtf8(a);
    const std::variant<WindowOptions, CommandLineEnd> got = quindle::parsewindowoptions(args);
    if (row.window) {
        ASSERT_TRUE(std::holds_alternative<WindowOptions>(got))
            << std::get<CommandLineEnd>(got).err.toStdString();
        const WindowOptions& o = std::get<WindowOptions>(got);
        EXPECT_EQ(o.port.has_value(), row.port != nullptr);
        if (row.port && o.port) {
            EXPECT_EQ(*o.port, QString::fromUtf8(row.port));
        }
        EXPECT_EQ(o.connect, row.connect);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLineEnd>(got));
    const CommandLineEnd& end = std::get<CommandLineEnd>(got);
    EXPECT_EQ(end.status, row.status);
    if (*row.out)
        EXPECT_TRUE(end.out.contains(QString::fromUtf8(row.out))) << end.out.toStdString();
    else
        EXPECT_TRUE(end.out.isEmpty()) << end.out.toStdString();
    if (*row.err) {
        EXPECT_TRUE(end.err.contains(QString::fromUtf8(row.err))) << end.err.toStdString();
        // A usage error ends with the usage line.
        EXPECT_TRUE(end.err.endsWith(
            QStringLiteral("Usage: quindle [--port NAME [--connect]] [--help] [--version]\n")));
    } else {
        EXPECT_TRUE(end.err.isEmpty()) << end.err.toStdString();
    }
}

const Reading readings[] = {
    {{}, true, nullptr, false, 0, "", ""},
    {{"--port", "COM5"}, true, "COM5", false, 0, "", ""},
    {{"--port=/dev/ttyUSB0", "--connect"}, true, "/dev/ttyUSB0", true, 0, "", ""},
    {{"--connect", "--port", "tcp://127.0.0.1:4000"},
     true,
     "tcp://127.0.0.1:4000",
     true,
     0,
     "",
     ""},
    {{"--connect"}, true, nullptr, true, 0, "", ""},
    // The toolkit's options are taken and left to it, the window's read around them.
    {{"-platform", "offscreen", "--port", "COM3"}, true, "COM3", false, 0, "", ""},
    {{"-style=fusion", "-reverse", "--connect"}, true, nullptr, true, 0, "", ""},
    {{"--help"}, false, nullptr, false, 0, "--port <NAME>", ""},
    {{"-h"}, false, nullptr, false, 0, "--connect", ""},
    {{"--version"}, false, nullptr, false, 0, "quindle " QUINDLE_VERSION "\n", ""},
    {{"--bogus"}, false, nullptr, false, 2, "", "quindle: Unknown option 'bogus'."},
    {{"--port", "COM2", "-x"}, false, nullptr, false, 2, "", "quindle: Unknown option 'x'."},
    {{"extra"}, false, nullptr, false, 2, "", "quindle: Unexpected argument 'extra'."},
    {{"--port"}, false, nullptr, false, 2, "", "quindle: Missing value after '--port'."},
    {{"-platform"}, false, nullptr, false, 2, "", "Missing value after '-platform'."},
};

INSTANTIATE_TEST_SUITE_P(Arguments, WindowCommandLine, ::testing::ValuesIn(readings),
                         quindle::testsupport::PrintedName());

QString shown(QObject* box) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(box);
    return i ? i->text(QAccessible::Name) : QStringLiteral("(no interface)");
}

// The "Reset the PIC now." box if one shows within the time, accepted; its text, or "". The box
// runs its own event loop inside the click, so a timer, which that loop runs too, looks for it.
QString acceptresetbox(int ms) {
    QString text;
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            seen = true;
            box->accept();
        }
    });
    look.start(10);
    testsupport::spinuntil([&] { return seen; }, ms);
    return text;
}

struct Start {
    const char* port; // --port
    const char* box;  // what the port box then shows
    int item;         // its selected item, -1 for a name of none
};

void PrintTo(const Start& s, std::ostream* os) {
    *os << "port " << s.port;
}

class WindowStart : public ::testing::TestWithParam<Start>, protected FakeWindow<> {};

// The name stands in the box, and nothing opens without --connect.
TEST_P(WindowStart, PutsThePortInTheBoxAndOpensNothing) {
    const Start& row = GetParam();
    TForm1& f = *form;
    quindle::startwindow(f, {QString::fromUtf8(row.port), false});
    f.show();
    EXPECT_EQ(shown(f.ComboBox1), QString::fromUtf8(row.box));
    EXPECT_EQ(f.ComboBox1->currentText(), QString::fromUtf8(row.box));
    if (row.item >= 0) {
        EXPECT_EQ(f.ComboBox1->currentIndex(), row.item);
    }
    EXPECT_EQ(acceptresetbox(300), "");
    EXPECT_EQ(port->opens, 0);
    EXPECT_EQ(f.windowTitle(), "Quindle");
}

const Start starts[] = {
    {"COM5", "COM5", 4},
    {"com3", "COM3", 2},
    {"/dev/ttyUSB0", "/dev/ttyUSB0", -1},
    {"tcp://127.0.0.1:4000", "tcp://127.0.0.1:4000", -1},
    {"COM9", "COM9", -1},
};

INSTANTIATE_TEST_SUITE_P(Ports, WindowStart, ::testing::ValuesIn(starts),
                         quindle::testsupport::PrintedName());

class WindowConnect : public ::testing::Test, protected FakeWindow<> {};

// --connect is the click on the tick once the window shows: the box, the caption, the buttons.
TEST_F(WindowConnect, OpensThePortAsTheTickDoesWithTheResetBox) {
    TForm1& f = *form;
    quindle::startwindow(f, {QStringLiteral("COM7"), true});
    EXPECT_EQ(port->opens, 0) << "not before the event loop runs";
    f.show();
    EXPECT_EQ(acceptresetbox(5000), "Reset the PIC now.");
    EXPECT_EQ(port->opens, 1);
    EXPECT_EQ(port->openedport, 6);
    EXPECT_EQ(port->PortText, "COM7");
    EXPECT_EQ(f.windowTitle(), " Quindle [COM7]");
    EXPECT_FALSE(f.SpeedButton4->isEnabled());
    EXPECT_TRUE(f.SpeedButton5->isEnabled());
    // The link answers the board as after a click.
    port->receive({'I', 0x40});
    EXPECT_EQ(port->sent, (std::vector<std::uint8_t>{1, 3}));
}

// A name that is no COM port reaches the driver as it was given, a network address too.
TEST_F(WindowConnect, GivesTheDriverAnyOtherNameAsItIs) {
    TForm1& f = *form;
    quindle::startwindow(f, {QStringLiteral("tcp://127.0.0.1:4000"), true});
    f.show();
    EXPECT_EQ(acceptresetbox(5000), "Reset the PIC now.");
    EXPECT_EQ(port->DevicePath, "tcp://127.0.0.1:4000");
    EXPECT_EQ(port->PortText, "tcp://127.0.0.1:4000");
    EXPECT_EQ(f.windowTitle(), " Quindle [tcp://127.0.0.1:4000]");
}

TEST_F(WindowConnect, AFailedOpenShowsTheErrorCaptionAndNoBox) {
    TForm1& f = *form;
    port->canopen = false;
    quindle::startwindow(f, {std::nullopt, true});
    f.show();
    EXPECT_EQ(acceptresetbox(500), "");
    EXPECT_EQ(port->opens, 1);
    EXPECT_EQ(port->openedport, 1) << "the box's COM2";
    EXPECT_EQ(f.windowTitle(), "Error: could not connect. Check COM port settings and try again.");
    EXPECT_TRUE(f.SpeedButton4->isEnabled());
}

// No options: the window as it starts without any.
TEST_F(WindowConnect, NoOptionsChangeNothing) {
    TForm1& f = *form;
    quindle::startwindow(f, {});
    f.show();
    EXPECT_EQ(acceptresetbox(300), "");
    EXPECT_EQ(port->opens, 0);
    EXPECT_EQ(shown(f.ComboBox1), "COM2");
    EXPECT_EQ(f.ComboBox1->currentIndex(), 1);
}

} // namespace
