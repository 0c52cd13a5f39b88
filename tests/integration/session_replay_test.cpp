// A session recorded from a board on a pseudo-terminal, replayed by the simulated board: the
// window that watches the replay draws the same frames.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "additions.h"
#include "commportdriver.h"
#include "openlink.h"
#include "recordingreader.h"
#include "serial_pty.h"
#include "simboardprocess.h"
#include "unit1.h"

namespace {

using namespace quindle::simboard::testing;
using serialtest::EnvVar;
using serialtest::Pty;
using serialtest::spinuntil;

struct Seen {
    std::array<std::uint8_t, 240> samples;
    std::int32_t vrange, timebase, triglevel;
    bool operator==(const Seen&) const = default;
};

// A window on the real driver that keeps every frame it draws.
class Watcher {
public:
    explicit Watcher(int port) {
        form = std::make_unique<TForm1>(std::make_unique<TCommPortDriver>());
        form->reporterror = [this](const QString& m) { errors << m; };
        form->ComboBox1->setCurrentIndex(port - 1);
        QObject::connect(form->Host, &quindle::AdditionHost::framedrawn, form.get(),
                         [this](const quindle::FrameRecord& f) {
                             frames.push_back({f.samples, f.vrange, f.timebase, f.triglevel});
                         });
        QObject::connect(form->Host, &quindle::AdditionHost::received, form.get(),
                         [this](const std::uint8_t* data, std::int32_t size) {
                             bytes.append(reinterpret_cast<const char*>(data), size);
                         });
    }
    void open() { testsupport::clickopen(*form); }
    quindle::testsupport::Additions additions() const {
        return quindle::testsupport::Additions(*form);
    }

    std::unique_ptr<TForm1> form;
    std::vector<Seen> frames;
    QByteArray bytes;
    QStringList errors;
};

// Where the whole of want appears in got, one after the other; -1 when it does not.
long find(const std::vector<Seen>& got, const std::vector<Seen>& want) {
    const auto at = std::search(got.begin(), got.end(), want.begin(), want.end());
    return at == got.end() ? -1 : long(at - got.begin());
}

TEST(SessionReplay, ARecordedSessionReplaysAsTheSameFrames) {
    ScratchDir dir;
    const auto recording = dir / "session.qrec";
    constexpr int count = 12;
    std::vector<Seen> original;
    {
        // The board's end of the line is the test's; each frame differs from every other.
        Pty board;
        EnvVar com1("QUINDLE_COM1", board.path);
        Watcher w(1);
        w.form->execsavedialog = [&](QFileDialog&) -> std::optional<QString> {
            return QString::fromStdString(recording.string());
        };
        w.additions().recording->RecordSessionAction->trigger();
        ASSERT_TRUE(w.additions().recording->RecordSessionAction->isChecked());
        w.open();
        ASSERT_EQ(w.form->windowTitle(), QStringLiteral(" Quindle [COM1]"));
        for (int n = 0; n < count; ++n) {
            if (n == count / 2)
                w.form->TrackBar1->setValue(3); // the second half at 20 V
            board.write(std::string{'I', char(40 + n)});
            ASSERT_TRUE(
                spinuntil([&] { return w.form->StaticText3->text() == QString::number(40 + n); }));
            board.drain(5);
            std::string frame{'P', 'T', 'R'};
            for (int i = 0; i < 240; ++i)
                frame += char(std::uint8_t(n * 13 + i * 7));
            frame += 'F';
            board.write(frame);
            ASSERT_TRUE(spinuntil([&] { return int(w.frames.size()) == n + 1; }));
        }
        w.additions().recording->StopRecordingAction->trigger();
        EXPECT_FALSE(w.additions().recording->RecordSessionAction->isChecked());
        w.form->SpeedButton5->click();
        original = w.frames;
        EXPECT_TRUE(w.errors.isEmpty());
        // The recording's board records are every byte the window took from the line, and its
        // settings records every reply: the start's settings, then the second half's 20 V.
        const Bytes file = readbytes(recording);
        const quindle::RecordingRead read = quindle::readrecording(file.data(), file.size());
        ASSERT_TRUE(read.recording) << read.error.message;
        QByteArray fromboard;
        std::vector<Bytes> replies;
        for (const quindle::SessionRecord& r : read.recording->records) {
            if (r.kind == quindle::RecordKind::board)
                fromboard.append(reinterpret_cast<const char*>(r.bytes.data()),
                                 qsizetype(r.bytes.size()));
            else
                replies.push_back(r.bytes);
        }
        EXPECT_EQ(fromboard, w.bytes);
        ASSERT_EQ(int(replies.size()), count);
        for (int n = 0; n < count; ++n)
            EXPECT_EQ(replies[std::size_t(n)], (Bytes{std::uint8_t(n < count / 2 ? 1 : 3), 3}))
                << n;
    }
    ASSERT_EQ(int(original.size()), count);
    EXPECT_EQ(original.back().vrange, 3);
    EXPECT_EQ(original.front().vrange, 1);

    // The simulated board plays the file over and over; opening the port throws away what
    // waited on the line, so the window finds its way in somewhere in the stream.
    SimBoardProcess sim({"--replay", recording.string(), "--loop", "--flood", "--link",
                         (dir / "com3").string(), "--until-pid", std::to_string(::getpid())},
                        dir / "board.err");
    ASSERT_FALSE(sim.readpathline().empty());
    EnvVar com3("QUINDLE_COM3", (dir / "com3").string());
    Watcher replay(3);
    // The replay is watched at the settings the session was recorded with at its end.
    replay.form->TrackBar1->setValue(3);
    replay.open();
    ASSERT_EQ(replay.form->windowTitle(), QStringLiteral(" Quindle [COM3]"));
    std::vector<Seen> samplesonly = original;
    auto same = [&] {
        // The replaying window answers with its own settings: compare what came on the line.
        std::vector<Seen> got = replay.frames;
        for (Seen& s : got)
            s.vrange = s.timebase = 0;
        for (Seen& s : samplesonly)
            s.vrange = s.timebase = 0;
        return find(got, samplesonly) >= 0;
    };
    EXPECT_TRUE(spinuntil(same, 20000)) << replay.frames.size() << " frames replayed";
    replay.form->SpeedButton5->click();
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_TRUE(replay.errors.isEmpty());
}

} // namespace
