// Open recording: a recorded session played into the additions at the settings of each frame,
// while the main window stays on its link; bad files and raw recordings as the user meets them.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "additionswindow.h"
#include "measurementtext.h"
#include "playbackaddition.h"
#include "recordingreader.h"

namespace {

using quindle::testsupport::AdditionsWindow;
using ::testsupport::spinuntil;

// A widget with a text interface gives its whole content; others give their accessible name. The
// fixed answer for a widget without an interface turns a null pointer into a readable failure.
QString accessibletext(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return QStringLiteral("(no interface)");
    if (a->textInterface())
        return a->textInterface()->text(0, a->textInterface()->characterCount());
    return a->text(QAccessible::Name);
}

// The frames of a session: settings that change from frame to frame, a wave of each's own.
struct Capture {
    int vrange, timebase;
    std::uint8_t level;
};
// No range and no sample time occurs twice, so a frame shown at the settings of another one fails
// the comparison.
constexpr Capture captures[] = {{0, 2, 60}, {3, 6, 200}, {1, 0, 90}, {2, 5, 130}};

std::array<std::uint8_t, 240> wave(int n) {
    std::array<std::uint8_t, 240> s{};
    // Wave n has six high samples in every 12 + 6 * n: wave(2) repeats every 24 samples between
    // 192 and 44, wave(7) every 54 between 147 and 79.
    for (int i = 0; i < 240; ++i)
        s[std::size_t(i)] = std::uint8_t(i % (12 + 6 * n) < 6 ? 210 - 9 * n : 30 + 7 * n);
    return s;
}

class Playback : public AdditionsWindow {
protected:
    quindle::PlaybackAddition& playback() { return *additions->playback; }
    // Records a session of the captures above and returns the frames the window drew.
    std::vector<quindle::FrameRecord> recordsession(const QString& path) {
        // The answer has to be in place before the action is triggered, since the action asks for
        // a file name. The tests below keep the same order for every dialog.
        answer(path);
        additions->recording->RecordSessionAction->trigger();
        EXPECT_TRUE(additions->recording->RecordSessionAction->isChecked());
        std::vector<quindle::FrameRecord> drawn;
        for (int n = 0; n < int(std::size(captures)); ++n) {
            captureat(captures[n].vrange, captures[n].timebase, captures[n].level, wave(n));
            // The frame is copied right after its capture, because the next capture replaces the
            // form's last frame.
            drawn.push_back(form->lastframe());
        }
        additions->recording->StopRecordingAction->trigger();
        return drawn;
    }
    // What the Measurements window reads, name and value of each line.
    QString readingsshown() { return accessibletext(additions->measure->Measurements->Readings); }
    // Computes the readings of the frame at the given cursors and looks for each name and value in
    // the shown text. A match must begin a line and end at a tab, a newline or the end of the
    // text, so a value that merely begins like the shown one does not count.
    static bool showsreadings(const QString& shown, const quindle::FrameRecord& frame,
                              const quindle::DisplayOptions& d) {
        const quindle::Trace trace(frame);
        for (const quindle::Reading& r :
             quindle::readings(&trace, {d.vcur1, d.vcur2, d.hcur1, d.hcur2}, ".")) {
            const QString line = QString::fromStdString(r.name + "\t" + r.value);
            if (!shown.startsWith(line + QLatin1Char('\t')) &&
                !shown.startsWith(line + QLatin1Char('\n')) &&
                !shown.contains(QLatin1Char('\n') + line + QLatin1Char('\t')) &&
                !shown.contains(QLatin1Char('\n') + line + QLatin1Char('\n')) &&
                !shown.endsWith(QLatin1Char('\n') + line))
                return false;
        }
        return true;
    }
};

TEST_F(Playback, ARecordedSessionPlaysAtEachFramesSettingsWhileTheWindowStaysLive) {
    // The window is opened before the session so that its readings can be followed through every
    // step of the playback.
    additions->measure->MeasurementsAction->trigger();
    const QString path = dir.filePath(QStringLiteral("session.qrec"));
    const std::vector<quindle::FrameRecord> drawn = recordsession(path);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    // The window's own settings now differ from every frame's.
    form->TrackBar1->setValue(1);
    // The controls now stand at range 1 and sample time 3, a pair that no capture has. A frame
    // drawn at the window's settings instead of its own would therefore be noticed.
    form->TrackBar2->setValue(3);
    // The state of the link is noted after the controls were moved, so that differences found
    // later come from the playback.
    const std::uint64_t livehistory = form->Host->history().size();
    const quindle::Bitmap screen = form->Host->screen();
    const QString caption = form->windowTitle(), status = form->Label6->text();
    // Moving the controls and capturing may have left bytes here; emptied now, the list shows what
    // the playback itself sends, which must be nothing.
    port->sent.clear();

    // The open dialog starts where the recording was saved and offers both kinds.
    dialogs.clear();
    answer(path);
    EXPECT_EQ(playback().OpenRecordingAction->text(), QStringLiteral("Open recording\u2026"));
    EXPECT_EQ(playback().OpenRecordingAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    playback().OpenRecordingAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(filters.back(), QStringLiteral("Recordings (*.qrec *.raw);CSV files (*.csv)"));
    EXPECT_EQ(folders.back(), QFileInfo(path).absolutePath());
    EXPECT_EQ(acceptmodes.back(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(form->Host->playing());
    ASSERT_EQ(playback().frames(), int(drawn.size()));

    // The view opened itself and shows the playback's notice.
    quindle::ScopeViewWindow* view =
        form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(playback().Bar);
    EXPECT_TRUE(playback().Bar->isVisible());

    // Step by step: every frame at its own settings, in the view, the history, the focus and
    // the Measurements window.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // Opening already shows the first frame, so Step is clicked from the second one on: four
        // frames take three clicks.
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        if (i > 0)
            playback().StepButton->click();
        EXPECT_EQ(playback().position(), int(i));
        const quindle::FrameRecord& f = view->shownframe();
        EXPECT_EQ(f.samples, drawn[i].samples);
        EXPECT_EQ(f.vrange, drawn[i].vrange);
        EXPECT_EQ(f.timebase, drawn[i].timebase);
        EXPECT_EQ(f.triglevel, drawn[i].triglevel);
        // The playback numbers its frames from 1, whatever numbers the link gave them. For this
        // reason the comparison of the readings further down uses a renumbered copy.
        EXPECT_EQ(f.number, i + 1);
        EXPECT_EQ(form->Host->focus().frame.vrange, drawn[i].vrange);
        // The history on show belongs to the playback: it starts with the first frame and grows by
        // one with each step, however many frames the link had before.
        EXPECT_EQ(form->Host->history().size(), i + 1);
        quindle::FrameRecord numbered = drawn[i];
        numbered.number = i + 1;
        const quindle::DisplayOptions d = form->Host->displayoptions();
        // The text is read repeatedly while events are processed, so the window may update its
        // readings after the click has returned.
        EXPECT_TRUE(spinuntil([&] { return showsreadings(readingsshown(), numbered, d); }))
            << readingsshown().toStdString();
        const QString line =
            QStringLiteral("playback: session.qrec, frame %1 of %2, ").arg(i + 1).arg(drawn.size());
        EXPECT_TRUE(accessibletext(playback().StatusLabel).startsWith(line))
            << accessibletext(playback().StatusLabel).toStdString();
        EXPECT_TRUE(accessibletext(view->LinkLabel).startsWith(line))
            << accessibletext(view->LinkLabel).toStdString();
        // The slider counts from 1 like the status line, while position() counts from 0.
        EXPECT_EQ(playback().PositionSlider->value(), int(i) + 1);
    }
    // The main window drew none of it and told the board nothing.
    EXPECT_EQ(form->Host->screen(), screen);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->Label6->text(), status);
    EXPECT_TRUE(port->sent.empty());

    // The link goes on meanwhile: its frame is drawn by the window and kept for later, and the
    // additions still show the playback's.
    captureat(1, 3, 77, wave(7));
    // The host keeps the link's latest frame apart from the one on show, so the form has the new
    // samples while the view stays on the last frame of the playback.
    EXPECT_EQ(form->Host->lastlinkframe().samples, wave(7));
    EXPECT_EQ(form->samples, wave(7));
    EXPECT_EQ(view->shownframe().samples, drawn.back().samples);
    EXPECT_EQ(form->Host->history().size(), drawn.size());
    // The comparison with the same noted screen succeeded before this capture; that it fails now
    // shows that the main window really draws link frames during a playback.
    EXPECT_NE(form->Host->screen(), screen);

    // As fast as possible from the start, looping off: it runs to the last frame and stops.
    playback().SpeedBox->setCurrentIndex(2);
    // Seeking back to the start shortens the history to the one frame shown there; playing on
    // fills it again up to four.
    playback().seek(0);
    EXPECT_EQ(form->Host->history().size(), 1U);
    playback().PlayButton->click();
    EXPECT_TRUE(spinuntil([&] { return !playback().playing(); }));
    EXPECT_EQ(playback().position(), int(drawn.size()) - 1);
    EXPECT_EQ(form->Host->history().size(), drawn.size());
    // Index 0 is the oldest frame, so this also checks that fast playing skips no frame and keeps
    // their order.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(form->Host->history().at(i).timebase, drawn[i].timebase);

    // Close returns to the link: its history with the frame that came meanwhile.
    playback().CloseButton->click();
    EXPECT_FALSE(form->Host->playing());
    EXPECT_FALSE(playback().Bar->isVisible());
    // The link's history was set aside, not lost, and took the one frame captured during the
    // playback. The capture below adds the second.
    EXPECT_EQ(form->Host->history().size(), livehistory + 1);
    EXPECT_EQ(view->shownframe().samples, wave(7));
    EXPECT_TRUE(accessibletext(view->LinkLabel).isEmpty());
    captureat(2, 4, 99, wave(8));
    EXPECT_EQ(view->shownframe().samples, wave(8));
    EXPECT_EQ(view->shownframe().vrange, 2);
    EXPECT_EQ(form->Host->history().size(), livehistory + 2);
}

TEST_F(Playback, TheFrameLogKeepsLoggingTheLinkAndNotThePlayback) {
    const QString session = dir.filePath(QStringLiteral("session.qrec"));
    // The session is recorded and stopped first, because the one stop action serves the session
    // recording and the frame log alike.
    recordsession(session);
    const QString log = dir.filePath(QStringLiteral("frames.csv"));
    answer(log);
    additions->recording->RecordFramesAction->trigger();
    ASSERT_TRUE(additions->recording->RecordFramesAction->isChecked());
    answer(session);
    playback().OpenRecordingAction->trigger();
    ASSERT_TRUE(form->Host->playing());
    // By now the playback has shown two frames, one on opening and one by this step. Neither may
    // reach the log.
    playback().StepButton->click();
    captureat(3, 1, 44, wave(6));
    additions->recording->StopRecordingAction->trigger();
    // The log holds the one link frame, and reads back as it.
    const QByteArray text = quindle::testsupport::readall(log);
    const quindle::CsvFrames read = quindle::csvframes(text.toStdString());
    ASSERT_FALSE(read.error) << read.error->message;
    ASSERT_EQ(read.frames.size(), 1U);
    EXPECT_EQ(read.frames[0].samples, wave(6));
    EXPECT_EQ(read.frames[0].vrange, 3);
    EXPECT_EQ(read.frames[0].timebase, 1);
    // The log played back is its frame.
    answer(log);
    // The log is opened while the session is still being played, so the new playback has to take
    // the place of the old one.
    playback().OpenRecordingAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(form->Host->lastframe().samples, wave(6));
    EXPECT_EQ(form->Host->lastframe().timebase, 1);
    playback().closeplayback();
}

TEST_F(Playback, BadFilesAreAnErrorBoxNamingTheFileAndTheByte) {
    const struct {
        const char* name;
        // The version case passes its length of 12 because the bytes hold zeros. Without it the
        // array would end after nine bytes, and the error would be about a header cut short
        // instead.
        QByteArray bytes;
        QString offset;
    } cases[] = {
        {"empty.qrec", QByteArray(), QStringLiteral("at byte 0")},
        {"future.qrec", QByteArray("QREC\r\n\x1a\n\x09\x00\x00\x00", 12),
         QStringLiteral("at byte 8")},
        {"other.csv", QByteArray("x,y\n"), QStringLiteral("at byte 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing writes out what is still buffered; the file must be complete before the action
        // reads it.
        f.close();
        // The errors of the case before are dropped so that exactly one box can be counted for
        // each file.
        errors.clear();
        answer(path);
        playback().OpenRecordingAction->trigger();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(path + QStringLiteral(": "))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith(c.offset)) << errors[0].toStdString();
        EXPECT_FALSE(form->Host->playing());
    }
    // A folder is refused as one.
    errors.clear();
    answer(dir.path());
    playback().OpenRecordingAction->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], dir.path() + QStringLiteral(": a folder, nothing to play at byte 0"));
}

TEST_F(Playback, ARawRecordingAsksForItsSettingsAndSaysSo) {
    const QString path = dir.filePath(QStringLiteral("old.raw"));
    // An idle report with trigger level 0x40 comes before the frame. The frame ends with its 240th
    // sample and has no F after it, which must be enough to show it.
    QByteArray bytes("I\x40PT");
    bytes.append(QByteArray(1, 'R'));
    const auto s = wave(2);
    bytes.append(reinterpret_cast<const char*>(s.data()), int(s.size()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The controls give the first answer, not the last frame's settings.
    captureat(2, 5, 10, wave(0));
    // Range 1 and sample time 6 differ from the 2 and 5 of the frame just captured, so the
    // question's first answer tells which of the two it was taken from.
    form->TrackBar1->setValue(1);
    form->TrackBar2->setValue(6);
    std::vector<quindle::FrameSettings> asked;
    for (const quindle::FrameSettings answerwith :
         {quindle::FrameSettings{0, 1}, quindle::FrameSettings{3, 4}}) {
        asked.clear();
        // Stands in for the question to the user: it notes the suggested settings and returns the
        // answer of this round. It refers to variables of the loop, so it has to be replaced
        // before a recording is opened after the loop.
        playback().asksettings = [&](const quindle::FrameSettings& first) {
            asked.push_back(first);
            return std::optional<quindle::FrameSettings>(answerwith);
        };
        answer(path);
        playback().OpenRecordingAction->trigger();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        ASSERT_EQ(asked.size(), 1U);
        // The suggestion is the same in the second round, although 0 and 1 were answered in the
        // first: an answer does not move the controls.
        EXPECT_EQ(asked[0].vrange, 1);
        EXPECT_EQ(asked[0].timebase, 6);
        EXPECT_EQ(form->Host->lastframe().samples, s);
        EXPECT_EQ(form->Host->lastframe().vrange, answerwith.vrange);
        EXPECT_EQ(form->Host->lastframe().timebase, answerwith.timebase);
        const QString said =
            QStringLiteral(", settings unknown, shown at %1, %2")
                .arg(QString::fromLatin1(quindle::amplifierranges[answerwith.vrange].label),
                     QString::fromLatin1(quindle::timebases[answerwith.timebase].label));
        EXPECT_TRUE(accessibletext(playback().StatusLabel).contains(said))
            << accessibletext(playback().StatusLabel).toStdString();
    }
    // Back on the link, the last frame is the captured wave(0) again; the check after the
    // cancelled question relies on that.
    playback().closeplayback();
    // Cancelling the question plays nothing.
    playback().asksettings = [](const quindle::FrameSettings&) {
        // An empty optional means that the question was cancelled.
        return std::optional<quindle::FrameSettings>();
    };
    answer(path);
    playback().OpenRecordingAction->trigger();
    EXPECT_FALSE(form->Host->playing());
    EXPECT_EQ(form->Host->lastframe().samples, wave(0));
}

// A recording by hand: three frames 400 ms and 1200 ms apart, at 10 V and 1 ms.
QByteArray spacedrecording() {
    std::string file = quindle::recordinghead(quindle::recordingtext(
        {{"program", "Quindle 0.1.0"}, {"started", "2026-12-21T01:12:17.123Z"}, {"port", "COM2"}}));
    const auto bytes = [](const std::string& s) {
        // The pointer leads into the caller's string, so that string has to live until recordbytes
        // has returned.
        return reinterpret_cast<const std::uint8_t*>(s.data());
    };
    const std::string idle = "I\x11";
    file += quindle::recordbytes(quindle::RecordKind::board, 0, bytes(idle), idle.size());
    const std::string reply{char(2), char(6)};
    // The reply follows the idle report by 5 microseconds and comes before the first frame, so all
    // three frames take range 2 and sample time 6.
    file += quindle::recordbytes(quindle::RecordKind::settings, 5, bytes(reply), reply.size());
    for (int n = 0; n < 3; ++n) {
        const auto s = wave(n);
        const std::string frame = "R" + std::string(s.begin(), s.end()) + "F";
        // Times are in microseconds after the start: 10 ms, 410 ms and 1610 ms, which leaves gaps
        // of 400 ms and 1200 ms.
        const std::uint64_t at = std::uint64_t(n == 0 ? 10'000 : n == 1 ? 410'000 : 1'610'000);
        file += quindle::recordbytes(quindle::RecordKind::board, at, bytes(frame), frame.size());
    }
    // The length is passed because the recording is binary and could hold zero bytes.
    return QByteArray(file.data(), qsizetype(file.size()));
}

TEST_F(Playback, TheBarPlaysAtTheRecordedTimesFourTimesFasterOrAsFastAsPossible) {
    const QString path = dir.filePath(QStringLiteral("spaced.qrec"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(spacedrecording());
    f.close();
    answer(path);
    playback().OpenRecordingAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    ASSERT_EQ(playback().frames(), 3);
    EXPECT_EQ(form->Host->lastframe().vrange, 2);
    EXPECT_EQ(form->Host->lastframe().timebase, 6);
    // What assistive technology reads of the bar.
    const std::pair<QWidget*, QString> named[] = {
        {playback().PlayButton, QStringLiteral("Play")},
        {playback().PauseButton, QStringLiteral("Pause")},
        {playback().StepButton, QStringLiteral("Step")},
        {playback().CloseButton, QStringLiteral("Close")},
        {playback().LoopBox, QStringLiteral("Loop")},
        {playback().PositionSlider, QStringLiteral("Frame")},
    };
    for (const auto& [w, name] : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), name);
    }
    // The frame's time is the start at 17.123 s plus the 10 ms of its record, hence 17.133.
    EXPECT_TRUE(accessibletext(playback().StatusLabel)
                    .startsWith(QStringLiteral(
                        "playback: spaced.qrec, frame 1 of 3, 2026-12-21T01:12:17.133Z")))
        << accessibletext(playback().StatusLabel).toStdString();

    // Each speed waits its share of the recorded gap after the first frame (400 ms), then
    // after the second (1200 ms).
    const struct {
        // The index is the entry's place in the speed box. In the texts, the escape takes exactly
        // four hex digits, so the 1 or 4 after it is a character of its own.
        int index;
        const char* text;
        int divisor; // 0: no wait
    } speeds[] = {{0, "\u00d71", 1}, {1, "\u00d74", 4}, {2, "As fast as possible", 0}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.text);
        playback().SpeedBox->setCurrentIndex(s.index);
        EXPECT_EQ(playback().SpeedBox->currentText(), QString::fromUtf8(s.text));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(playback().SpeedBox);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(s.text));
        EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Playback speed"));
        playback().seek(0);
        // While nothing plays there is no next frame to wait for, so the wait is empty rather than
        // zero. Zero is what the fastest speed gives while it plays.
        EXPECT_FALSE(playback().nextwait());
        playback().PlayButton->click();
        ASSERT_TRUE(playback().playing());
        // At four times the speed the gaps of 400 ms and 1200 ms become 100 ms and 300 ms. The
        // divisor 0 is caught before the division.
        const auto wait = [&](int ms) {
            return std::chrono::milliseconds(s.divisor == 0 ? 0 : ms / s.divisor);
        };
        // The test processes no events between the click and this check, so the playback is still
        // at the first frame even when the wait is zero.
        EXPECT_EQ(playback().nextwait(), wait(400));
        // Seeking does not stop the playing: the wait is now the one after the second frame.
        playback().seek(1);
        EXPECT_EQ(playback().nextwait(), wait(1200));
        playback().PauseButton->click();
        EXPECT_FALSE(playback().playing());
        EXPECT_FALSE(playback().nextwait());
    }

    // Looping as fast as possible comes round to the first frame again.
    playback().LoopBox->setChecked(true);
    // The seek to the last frame comes before the connection below, so the list does not contain
    // that frame and begins with the first one after the wrap.
    playback().seek(2);
    std::vector<quindle::FrameRecord> drawn;
    const QMetaObject::Connection c =
        QObject::connect(form->Host, &quindle::AdditionHost::framedrawn,
                         [&](const quindle::FrameRecord& d) { drawn.push_back(d); });
    playback().PlayButton->click();
    EXPECT_TRUE(spinuntil([&] {
        // Seeing number 3 means that a full round after the wrap has been drawn, so the list holds
        // at least three frames.
        return std::any_of(drawn.begin(), drawn.end(),
                           [](const quindle::FrameRecord& d) { return d.number == 3; });
    }));
    playback().PauseButton->click();
    // The connected function writes to a local list, so the connection must not outlive it.
    QObject::disconnect(c);
    ASSERT_GE(drawn.size(), 3U);
    EXPECT_EQ(drawn[0].number, 1U);
    EXPECT_EQ(drawn[0].samples, wave(0));
    EXPECT_EQ(drawn[1].samples, wave(1));
    // A paused playback still counts as playing for the host, which goes back to the link when the
    // playback is closed. The playback's own playing() tells whether it is running.
    EXPECT_TRUE(form->Host->playing());

    // Closing the bar's window ends the playback as Close does.
    playback().Bar->close();
    EXPECT_FALSE(form->Host->playing());
    EXPECT_FALSE(playback().nextwait());
}

// The traces of a playback and those of the link are not gathered in one persistence, nor
// their readings in one series of statistics.
TEST_F(Playback, PersistenceAndStatisticsStartAgainWithAPlaybackAndAfterIt) {
    const QString path = dir.filePath(QStringLiteral("session.qrec"));
    recordsession(path);
    additions->scopeview->openview();
    auto* view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_TRUE(view);
    view->setpersistence(quindle::PersistenceMode::infinite);
    additions->measure->MeasurementsAction->trigger();
    // The same frame is captured twice, so both counters stand at 2 before the playback; counting
    // on from there would give 3 when its first frame is shown.
    captureat(1, 3, 77, wave(7));
    captureat(1, 3, 77, wave(7));
    EXPECT_EQ(view->persistence().frames(), 2u);
    EXPECT_EQ(additions->measure->statistics().frames(), 2u);
    answer(path);
    playback().OpenRecordingAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(view->persistence().frames(), 1u) << "the playback's first frame alone";
    EXPECT_EQ(additions->measure->statistics().frames(), 1u) << "so are the statistics";
    // Back on the link, the map starts again with the link's frame shown.
    playback().CloseButton->click();
    EXPECT_EQ(view->persistence().frames(), 1u);
    // The first sample of wave(7) is 147. One hit there, after two captures of that wave before
    // the playback, shows that the old map was not brought back.
    EXPECT_EQ(view->persistence().hits(0, wave(7)[0]), 1.0);
}

} // namespace
