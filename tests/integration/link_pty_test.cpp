// The window against a real pseudo-terminal: open, reset box, idle replies, frames, close, reopen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "commportdriver.h"
#include "openlink.h"
#include "spin.h"
#include "unit1.h"

namespace {

using testsupport::spinuntil;

// The board's end of a pseudo-terminal whose device the window opens as COM2.
class Board {
public:
    Board() {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        ::close(slave);
        path = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Board() {
        if (master_ >= 0)
            ::close(master_);
    }
    bool ok() const { return master_ >= 0; }
    void write(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything the program has sent within the time, as bytes.
    std::vector<std::uint8_t> read(std::size_t want, int ms = 2000) {
        std::vector<std::uint8_t> got;
        spinuntil(
            [&] {
                std::uint8_t buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    got.insert(got.end(), buf, buf + n);
                return got.size() >= want;
            },
            ms);
        return got;
    }
    std::string path;

private:
    int master_ = -1;
};

std::vector<std::uint8_t> frame(std::uint8_t first) {
    std::vector<std::uint8_t> f{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i)
        f.push_back(std::uint8_t(first + i));
    f.push_back('F');
    return f;
}

class LinkOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.ok());
        setenv("QUINDLE_COM2", board.path.c_str(), 1);
        setenv("QUINDLE_COM3", "/nonexistent/quindle-port", 1);
        auto port = std::make_unique<TCommPortDriver>();
        driver = port.get();
        form = std::make_unique<TForm1>(std::move(port));
        form->reporterror = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    }
    void TearDown() override {
        form.reset();
        unsetenv("QUINDLE_COM2");
        unsetenv("QUINDLE_COM3");
    }
    // Clicks the open button; while the reset box shows, runs during() and then closes it.
    QString open(const std::function<void()>& during = {}) {
        QString seen;
        // The context ends with this call, so a timer left over from an open that showed no
        // box never fires later.
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = form->windowTitle() + "|" + box->text();
            if (during)
                during();
            box->accept();
        });
        form->SpeedButton4->click();
        return seen;
    }

    Board board;
    TCommPortDriver* driver = nullptr;
    std::unique_ptr<TForm1> form;
};

TEST_F(LinkOverPty, FramesAndRepliesFlowWhileTheResetBoxIsOpen) {
    const quindle::Bitmap initial = form->Image1->picture();
    const QString seen = open([&] {
        board.write({'I', 0x7F});
        board.write(frame(10));
        EXPECT_TRUE(spinuntil([&] { return form->Image1->picture() != initial; }));
        // The last letter of the chunk shows only with the byte after it.
        EXPECT_EQ(form->Label6->text(), "Running...");
    });
    EXPECT_EQ(seen, " Quindle [COM2]|Reset the PIC now.");
    EXPECT_EQ(board.read(2), (std::vector<std::uint8_t>{1, 3}));
    EXPECT_EQ(form->StaticText12->text(), "2.49V");
    EXPECT_EQ(form->samples[0], 10);
    EXPECT_EQ(form->samples[239], std::uint8_t(10 + 239));

    // A changed setting goes out with the next reply.
    form->TrackBar1->setValue(3);
    form->TrackBar2->setValue(6);
    board.write({'I', 0x00});
    EXPECT_EQ(board.read(2), (std::vector<std::uint8_t>{3, 6}));
    EXPECT_EQ(form->StaticText12->text(), "0.00V");
}

TEST_F(LinkOverPty, AMissingOrHeldDeviceGivesTheErrorCaption) {
    const QString error = "Error: could not connect. Check COM port settings and try again.";
    form->ComboBox1->setCurrentIndex(2);
    open();
    EXPECT_EQ(form->windowTitle(), error);
    EXPECT_TRUE(form->SpeedButton4->isEnabled());

    TCommPortDriver other;
    other.ComPort = 1;
    ASSERT_TRUE(other.open());
    form->ComboBox1->setCurrentIndex(1);
    open();
    EXPECT_EQ(form->windowTitle(), error);
    EXPECT_FALSE(driver->isopen());
    EXPECT_FALSE(form->SpeedButton5->isEnabled());

    // Once the other holder lets go, the same device opens.
    other.close();
    const QString seen = open();
    EXPECT_EQ(seen, " Quindle [COM2]|Reset the PIC now.");
}

TEST_F(LinkOverPty, ClosingTheWindowFreesThePortAtOnce) {
    open();
    form->show();
    form->close();
    TCommPortDriver other;
    other.ComPort = 1;
    EXPECT_TRUE(other.open());
}

// How the stream is broken in the middle of a frame.
struct BreakCase {
    const char* name;
    bool lose; // the device goes and comes back, or the user closes and opens the link
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name;
}

const BreakCase breaks[] = {{"CloseAndOpen", false}, {"LossAndReturn", true}};

// COM2 names a symbolic link, which the test points at a new board when the old one is gone.
class FreshStream : public ::testing::TestWithParam<BreakCase> {
protected:
    void SetUp() override {
        char name[] = "/tmp/quindle-fresh-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        link = dir / "board";
        board = std::make_unique<Board>();
        ASSERT_TRUE(board->ok());
        pointat(*board);
        setenv("QUINDLE_COM2", link.c_str(), 1);
        auto port = std::make_unique<TCommPortDriver>();
        driver = port.get();
        driver->ReconnectDelay = 50;
        driver->OnMessage = [](const std::string&) {};
        form = std::make_unique<TForm1>(std::move(port));
        form->reporterror = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    }
    void TearDown() override {
        form.reset();
        unsetenv("QUINDLE_COM2");
        std::filesystem::remove_all(dir);
    }
    void pointat(const Board& b) {
        std::filesystem::create_symlink(b.path, dir / "next");
        std::filesystem::rename(dir / "next", link);
    }

    std::filesystem::path dir, link;
    std::unique_ptr<Board> board;
    TCommPortDriver* driver = nullptr;
    std::unique_ptr<TForm1> form;
};

// The board's bytes while the device was not held are lost, so the frame cut then is dropped:
// the first idle report on the new stream is answered and the next frame is drawn whole.
TEST_P(FreshStream, AFrameCutByTheBreakIsDroppedAndTheNextReportAnswered) {
    testsupport::clickopen(*form);
    ASSERT_TRUE(driver->isopen());
    std::vector<std::uint8_t> head{'I', 0x7F, 'P', 'T', 'R'};
    for (int i = 0; i < 100; ++i)
        head.push_back(std::uint8_t(200 + i));
    board->write(head);
    ASSERT_TRUE(spinuntil([&] { return form->samplecount == 100; }));
    ASSERT_EQ(board->read(2), (std::vector<std::uint8_t>{1, 3}));

    if (GetParam().lose) {
        board.reset();
        ASSERT_TRUE(spinuntil([&] { return !driver->connected(); }));
        board = std::make_unique<Board>();
        pointat(*board);
        ASSERT_TRUE(spinuntil([&] { return driver->connected(); }));
        EXPECT_EQ(form->windowTitle(), " Quindle [COM2]");
    } else {
        form->SpeedButton5->click();
        EXPECT_FALSE(driver->isopen());
        // Bytes sent while the link is closed are never delivered.
        board->write(std::vector<std::uint8_t>(50, 0xEE));
        QApplication::processEvents();
        EXPECT_EQ(form->samplecount, 100);
        testsupport::clickopen(*form);
        ASSERT_TRUE(driver->isopen());
    }
    EXPECT_EQ(form->samplecount, 0);
    EXPECT_EQ(form->rxstate, 0);

    form->TrackBar2->setValue(5);
    board->write({'I', 0x40});
    EXPECT_EQ(board->read(2), (std::vector<std::uint8_t>{1, 5})) << "the report was not answered";
    EXPECT_EQ(form->StaticText3->text(), "64");
    const quindle::Bitmap before = form->Image1->picture();
    board->write(frame(10));
    ASSERT_TRUE(spinuntil([&] { return form->Image1->picture() != before; }));
    EXPECT_EQ(form->samplecount, 0);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(form->samples[std::size_t(i)], std::uint8_t(10 + i)) << i;
    EXPECT_EQ(form->lastframe().timebase, 5);
}

INSTANTIATE_TEST_SUITE_P(LinkOverPty, FreshStream, ::testing::ValuesIn(breaks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
