// A board that stops reading while its idle reports keep coming: one stall costs one output
// time-out, the window stays responsive, and replies stay in pairs and resume.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <fcntl.h>

#include "faultrig.h"

namespace {

using namespace faults;

constexpr char fillbyte = char(0xAA); // no reply byte has this value

// Fills the terminal's output towards the board, as replies would pile up unread, until not
// one byte more fits, also once the terminal has moved what it could to the board's side.
// The count of bytes written.
std::size_t filloutput(int slave) {
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::string block(256, fillbyte);
    std::size_t filled = 0;
    for (std::size_t round = 0;; ++round) {
        std::size_t now = 0;
        for (std::size_t chunk : {block.size(), std::size_t(1)})
            for (ssize_t n; (n = ::write(slave, block.data(), chunk)) > 0;)
                now += std::size_t(n);
        filled += now;
        if (now == 0 && round > 0)
            return filled;
        spinfor(50);
    }
}

TEST(StalledOutput, OneStallCostsOneTimeOutRepliesStayWholeAndResume) {
    Pty board;
    EnvVar com2("QUINDLE_COM2", board.path);
    Window w;
    w.driver->OutputTimeout = 3000;
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    board.write(text(idle(0x20)));
    ASSERT_TRUE(spinuntil([&] { return w.form->StaticText3->text() == "32"; }));
    ASSERT_EQ(board.drain(), "\x01\x03");

    const std::size_t filled = filloutput(board.slave);
    ASSERT_GT(filled, 0u);

    // The first reply waits for the time-out; the reports after it are each handled well
    // within one, and the window with them.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int level = 0x40 + i;
        QElapsedTimer t;
        t.start();
        board.write(text(idle(std::uint8_t(level))));
        ASSERT_TRUE(spinuntil([&] { return w.form->StaticText3->text() == QString::number(level); },
                              30000));
        if (i > 0) {
            EXPECT_LT(t.elapsed(), w.driver->OutputTimeout)
                << "this report waited for the stalled output";
        }
    }
    EXPECT_EQ(w.driver->sendtimeouts(), 1u);
    EXPECT_EQ(w.form->Label6->text(), "Idle...");

    // The board reads again: behind what filled the line come whole replies only.
    const std::string got = board.drain();
    ASSERT_GE(got.size(), filled);
    EXPECT_EQ(got.substr(0, filled), std::string(filled, fillbyte));
    const std::string replies = got.substr(filled);
    EXPECT_EQ(replies.size() % 2, 0u) << "a reply went out half";
    for (std::size_t at = 0; at + 1 < replies.size(); at += 2)
        EXPECT_EQ(replies.substr(at, 2), "\x01\x03") << at;

    // And replies resume with the next report, carrying the settings of the moment.
    w.form->TrackBar1->setValue(w.form->TrackBar1->value() == 0 ? 1 : 0);
    const std::uint8_t range = std::uint8_t(w.form->vrange);
    board.write(text(idle(0x50)));
    ASSERT_TRUE(spinuntil([&] { return w.form->StaticText3->text() == "80"; }));
    EXPECT_EQ(board.drain(), (std::string{char(range), '\x03'}));
    EXPECT_EQ(w.driver->sendtimeouts(), 1u);
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

} // namespace
