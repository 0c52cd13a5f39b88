// The window on the port the program builds, a board behind ser2net on loopback: a network name
// typed into the port box, every level through the decoder, the settings replies back to the
// board, and the opens that fail.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include "casename.h"
#include "portdriver.h"
#include "ser2netprocess.h"
#include "serial_pty.h"
#include "unit1.h"

namespace {

using quindle::testsupport::freeport;
using quindle::testsupport::Ser2netProcess;
using serialtest::Pty;
using serialtest::spinuntil;
using Kind = Ser2netProcess::Accepter::Kind;
using Bytes = std::vector<std::uint8_t>;

const QString errorcaption =
    QStringLiteral("Error: could not connect. Check COM port settings and try again.");

// The window as the program builds it, counting the frames it draws.
class Form : public TForm1 {
public:
    Form() : TForm1(std::make_unique<TPortDriver>()) {}
    void Timer() override {
        TForm1::Timer();
        ++frames;
    }
    TPortDriver& port() { return static_cast<TPortDriver&>(*CommPortDriver); }
    int frames = 0;
};

struct Window {
    Window() {
        form.reporterror = [this](const QString& m) { errors << m; };
        form.port().OnMessage = [this](const std::string& line) { lines.push_back(line); };
        form.show();
    }
    // Types the name into the port box and clicks the open button; the reset box's text, or
    // nothing when none came.
    QString open(const std::string& name) {
        form.ComboBox1->setEditText(QString::fromStdString(name));
        QString seen;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = box->text();
                box->accept();
            }
        });
        form.SpeedButton4->click();
        return seen;
    }
    Form form;
    QStringList errors;
    std::vector<std::string> lines;
};

Bytes frame(int first) {
    Bytes f{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i)
        f.push_back(std::uint8_t(first + i));
    f.push_back('F');
    return f;
}

std::string text(const Bytes& b) {
    return {b.begin(), b.end()};
}

// The board's side of the pseudo-terminal: what it has been sent so far.
std::string replies(Pty& board, std::size_t want) {
    std::string got;
    spinuntil(
        [&] {
            got += board.drain(20);
            return got.size() >= want;
        },
        5000);
    return got;
}

struct Accepter {
    Kind kind;
    const char* name;
};

void PrintTo(const Accepter& a, std::ostream* os) {
    *os << a.name;
}

class NetWindow : public ::testing::TestWithParam<Accepter> {};

TEST_P(NetWindow, ATypedNetworkNameOpensTheBoardAndEveryLevelPassesBothWays) {
    Pty board;
    Ser2netProcess server({{GetParam().kind, board.path, "19200n81", 0}});
    ASSERT_TRUE(server.start());
    Window w;
    const std::string name = server.name(0);
    ASSERT_EQ(w.open(name), "Reset the PIC now.") << w.form.port().lasterror();
    EXPECT_EQ(w.form.windowTitle(), QString::fromStdString(" Quindle [" + name + "]"));
    EXPECT_EQ(&w.form.port().active(),
              static_cast<quindle::TCommPortDriverBase*>(&w.form.port().network()));
    EXPECT_FALSE(w.form.SpeedButton4->isEnabled());
    EXPECT_EQ(w.form.ComboBox1->count(), 8) << "the typed name became no item";

    // The trigger level at full scale, 255, which Telnet doubles on the wire.
    board.write(text({'I', 255}));
    ASSERT_TRUE(spinuntil([&] { return w.form.StaticText3->text() == "255"; }));
    EXPECT_EQ(replies(board, 2), "\x01\x03");

    // Two frames between them hold every level, 255 included; the settings changed meanwhile
    // go to the board in the next reply.
    w.form.TrackBar2->setValue(5);
    board.write(text(frame(0)) + text({'I', 0}) + text(frame(16)));
    ASSERT_TRUE(spinuntil([&] { return w.form.frames == 2; }, 5000));
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(w.form.samples[std::size_t(i)], std::uint8_t(16 + i)) << i;
    EXPECT_EQ(replies(board, 2), "\x01\x05");
    EXPECT_EQ(w.form.triglevel, 0);

    w.form.SpeedButton5->click();
    EXPECT_EQ(w.form.windowTitle(), " Quindle");
    EXPECT_FALSE(w.form.port().isopen());
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

// The server killed and started again: the window shows a lost device in the port box's
// tooltip meanwhile, as for a pulled adapter, and answers the board again once it is back.
TEST_P(NetWindow, TheServerGoneAndBackIsALostDeviceThatReturns) {
    Pty board;
    Ser2netProcess server({{GetParam().kind, board.path, "19200n81", 0}});
    ASSERT_TRUE(server.start());
    Window w;
    w.form.port().network().ReconnectDelay = 50;
    w.form.port().network().ReconnectMaxDelay = 200;
    const std::string name = server.name(0);
    ASSERT_EQ(w.open(name), "Reset the PIC now.");
    board.write(text({'I', 0x21}));
    ASSERT_TRUE(spinuntil([&] { return w.form.StaticText3->text() == "33"; }));
    EXPECT_EQ(replies(board, 2), "\x01\x03");

    server.kill();
    const QString lost = QStringLiteral("device lost, waiting for it to come back");
    ASSERT_TRUE(spinuntil([&] { return w.form.ComboBox1->toolTip().startsWith(lost); }));
    EXPECT_EQ(w.form.windowTitle(), QString::fromStdString(" Quindle [" + name + "]"));
    EXPECT_FALSE(w.form.SpeedButton4->isEnabled()) << "the link stays open";

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(spinuntil([&] { return !w.form.ComboBox1->toolTip().startsWith(lost); }, 5000));
    EXPECT_EQ(w.lines.back(), "quindle: " + name + " is back");
    board.write(text({'I', 0x22}));
    ASSERT_TRUE(spinuntil([&] { return w.form.StaticText3->text() == "34"; }));
    EXPECT_EQ(replies(board, 2), "\x01\x03");
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetWindow,
                         ::testing::Values(Accepter{Kind::raw, "raw tcp"},
                                           Accepter{Kind::rfc2217, "telnet rfc2217"}),
                         quindle::testsupport::PrintedName());

// A refused port and an unknown host: the error caption, and the port box's description (what
// a screen reader gives, and its tooltip) starts with the line that says why.
TEST(NetWindowFailure, ARefusedPortAndAnUnknownHostShowTheirLinesInThePortBox) {
    const std::uint16_t free = freeport();
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(free);
    // Longer than a DNS label may be: no resolver is asked.
    const std::string host = std::string(64, 'b') + ".invalid";
    const std::string unknown = "rfc2217://" + host + ":2000";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {refused, "quindle: " + refused +
                      ": cannot connect: Connection refused (nothing takes connections on port " +
                      std::to_string(free) +
                      " of 127.0.0.1: is ser2net running there, with an accepter on that port?)"},
        {unknown, "quindle: " + unknown + ": cannot connect: unknown host " + host +
                      " (check the name, or type the server's address, such as "
                      "tcp://192.168.1.20:2000)"},
    };
    Window w;
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(w.open(name), "") << "no box is shown";
        EXPECT_EQ(w.form.windowTitle(), errorcaption);
        EXPECT_TRUE(w.form.SpeedButton4->isEnabled());
        EXPECT_EQ(w.form.port().lasterror(), line);
        EXPECT_EQ(w.lines.back(), line);
        const QString description =
            QAccessible::queryAccessibleInterface(w.form.ComboBox1)->text(QAccessible::Description);
        EXPECT_EQ(description.section(QLatin1Char('\n'), 0, 0).toStdString(), line);
    }
    EXPECT_EQ(w.lines.size(), 2u);
    EXPECT_TRUE(w.errors.isEmpty());
}

} // namespace
