// Quindle's window and serial driver against the simulated board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "commportdriver.h"
#include "simboardprocess.h"
#include "spin.h"
#include "unit1.h"

namespace {

using namespace quindle::simboard::testing;

using testsupport::spinuntil;

// The window as the program builds it, counting the frames it draws and the lowest and highest
// sample of those captured at each range.
class CountingForm : public TForm1 {
public:
    using TForm1::TForm1;
    void Timer() override {
        TForm1::Timer();
        ++frames;
        const int at = capturevrange();
        ++framesat[at];
        low[at] = std::min(low[at], int(*std::min_element(samples.begin(), samples.end())));
        high[at] = std::max(high[at], int(*std::max_element(samples.begin(), samples.end())));
    }
    int frames = 0;
    int framesat[4] = {}, low[4] = {255, 255, 255, 255}, high[4] = {};
};

struct Reply {
    int range, timebase;
};

// The replies the board took, in order, from its event log, and the idle reports it sent from
// the first of them on (those before it were sent while nobody had the line open).
std::vector<Reply> replies(const std::filesystem::path& log, int* idles) {
    std::vector<Reply> out;
    *idles = 0;
    int unanswered = 0;
    for (const std::string& line : readlines(log)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "reply") {
            Reply r{};
            words >> r.range >> r.timebase;
            if (out.empty())
                *idles = unanswered > 0 ? 1 : 0;
            out.push_back(r);
        } else if (what == "idle") {
            ++(out.empty() ? unanswered : *idles);
        }
    }
    return out;
}

TEST(SimulatedBoard, FramesFlowAndEveryIdleReportIsAnsweredWithTheCurrentSettings) {
    ScratchDir dir;
    const auto link = dir / "com2";
    const auto log = dir / "board.log";
    SimBoardProcess board({"--link", link.string(), "--flood", "--log", log.string(), "--until-pid",
                           std::to_string(getpid())},
                          dir / "board.err");
    ASSERT_FALSE(board.readpathline().empty());
    setenv("QUINDLE_COM2", link.c_str(), 1);

    CountingForm form(std::make_unique<TCommPortDriver>());
    form.reporterror = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    form.show();
    QString caption;
    int framesunderbox = 0;
    {
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = form.windowTitle();
            // The board is served while the box waits for the user.
            spinuntil([&] { return form.frames >= 5; }, 10000);
            framesunderbox = form.frames;
            box->accept();
        });
        form.SpeedButton4->click();
    }
    EXPECT_EQ(caption, " Quindle [COM2]");
    EXPECT_GE(framesunderbox, 5);

    ASSERT_TRUE(spinuntil([&] { return form.frames >= 50; }, 20000)) << form.frames;
    EXPECT_EQ(form.StaticText3->text(), "127");
    EXPECT_EQ(form.StaticText12->text(), "2.49V");
    // The 2.5 V +- 2 V test signal on the 5 V range stays inside the screen.
    EXPECT_GT(form.low[1], 0);
    EXPECT_LT(form.high[1], 255);

    // A new range and sample time reach the board with the next reply.
    form.TrackBar1->setValue(0);
    form.TrackBar2->setValue(2);
    const int before = form.frames;
    int idles = 0;
    ASSERT_TRUE(spinuntil(
        [&] {
            auto r = replies(log, &idles);
            return !r.empty() && r.back().range == 0 && r.back().timebase == 2;
        },
        10000));
    // On the 0.5 V range the same signal lies above full scale: clipped at the top.
    ASSERT_TRUE(
        spinuntil([&] { return form.frames >= before + 20 && form.framesat[0] >= 20; }, 20000));
    EXPECT_EQ(form.low[0], 255);
    EXPECT_EQ(form.high[0], 255);

    form.SpeedButton5->click();
    EXPECT_EQ(form.windowTitle(), " Quindle");
    QApplication::processEvents();

    const std::vector<Reply> all = replies(log, &idles);
    ASSERT_FALSE(all.empty());
    // Every reply carries the settings of its moment: the first ones, then the new ones.
    const auto firstnew =
        std::find_if(all.begin(), all.end(), [](const Reply& r) { return r.range == 0; });
    for (auto r = all.begin(); r != all.end(); ++r) {
        const Reply want = r < firstnew ? Reply{1, 3} : Reply{0, 2};
        ASSERT_EQ(r->range, want.range);
        ASSERT_EQ(r->timebase, want.timebase);
    }
    // The board waits for a reply before every capture; one idle report may still be waiting.
    EXPECT_GE(int(all.size()), form.frames);
    EXPECT_LE(idles - int(all.size()), 1);

    board.signal(SIGTERM);
    EXPECT_EQ(board.wait(), 0);
    EXPECT_TRUE(board.stderrtext().empty()) << board.stderrtext();
    unsetenv("QUINDLE_COM2");
}

} // namespace
