// The session recording and the frame log as the window's menu starts and stops them.
#include "additionswindow.h"
#include "filesizelimit.h"
#include "recordingreader.h"

namespace {

using quindle::testsupport::AdditionsWindow;
using quindle::testsupport::readall;
using quindle::testsupport::wrongpixels;
using ::testsupport::spinuntil;

std::optional<quindle::Recording> readrecording(const QString& path) {
    const QByteArray b = readall(path);
    quindle::RecordingRead r = quindle::readrecording(
        reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()));
    EXPECT_TRUE(r.recording) << r.error.message;
    return std::move(r.recording);
}

// The kinds and bytes of the records, in order; their times, which must never go back.
std::vector<quindle::SessionRecord> untimed(const quindle::Recording& r) {
    std::vector<quindle::SessionRecord> out;
    std::uint64_t last = 0;
    for (quindle::SessionRecord record : r.records) {
        EXPECT_GE(record.micros, last);
        last = record.micros;
        record.micros = 0;
        out.push_back(std::move(record));
    }
    return out;
}

TEST_F(AdditionsWindow, TheSessionRecordingHoldsEveryByteAndShowsOnlyInTheMenuAndTheTooltip) {
    const QString path = dir.filePath(QStringLiteral("session.qrec"));
    answer(path);
    additions->recording->RecordSessionAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_TRUE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_TRUE(additions->recording->StopRecordingAction->isEnabled());
    EXPECT_TRUE(form->toolTip().contains(path)) << form->toolTip().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quindle"));
    EXPECT_EQ(form->Label6->text(), QStringLiteral("Waiting ..."));

    // The header names the program, and no port before the link is opened.
    {
        const auto r = readrecording(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("program"), quindle::AdditionHost::programtext().toStdString());
        EXPECT_EQ(r->field("port"), "none");
        EXPECT_EQ(r->field("started").value_or("").size(), 24u);
        EXPECT_TRUE(r->records.empty());
    }
    std::vector<quindle::SessionRecord> want;
    port->sent.clear();
    for (int n = 0; n < 4; ++n) {
        form->TrackBar1->setValue(n % 4);
        form->TrackBar2->setValue(6 - n);
        std::vector<std::uint8_t> chunk{'I', std::uint8_t(n), 'P', 'T', 'R'};
        const auto s = ramp(n * 9);
        chunk.insert(chunk.end(), s.begin(), s.end());
        chunk.push_back('F');
        // In pieces of any size, as the port delivers them; the reply to the idle report
        // follows the piece that holds it.
        for (std::size_t at = 0; at < chunk.size(); at += 37) {
            const std::vector<std::uint8_t> piece(
                chunk.begin() + long(at), chunk.begin() + long(std::min(chunk.size(), at + 37)));
            port->receive(piece);
            want.push_back({quindle::RecordKind::board, 0, piece});
            if (at == 0)
                want.push_back(
                    {quindle::RecordKind::settings, 0, {std::uint8_t(n % 4), std::uint8_t(6 - n)}});
        }
        // In the file as soon as received or sent.
        const auto r = readrecording(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(untimed(*r), want);
        EXPECT_FALSE(r->warning);
    }
    // The settings records are what went to the port.
    std::vector<std::uint8_t> replies;
    for (const quindle::SessionRecord& record : want)
        if (record.kind == quindle::RecordKind::settings)
            replies.insert(replies.end(), record.bytes.begin(), record.bytes.end());
    EXPECT_EQ(replies, port->sent);
    const QByteArray sent = readall(path);
    additions->recording->RecordSessionAction->trigger(); // a second time: stops
    EXPECT_FALSE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
    EXPECT_TRUE(form->toolTip().isEmpty());
    EXPECT_EQ(form->chunkreceivers(), 0);
    port->receive({'I', 1});
    EXPECT_EQ(readall(path), sent);
    EXPECT_TRUE(errors.isEmpty());

    // Once the link is open, a recording names its port.
    openlink();
    ASSERT_FALSE(form->linkport().isEmpty());
    answer(path);
    additions->recording->RecordSessionAction->trigger();
    ASSERT_TRUE(additions->recording->RecordSessionAction->isChecked());
    additions->recording->StopRecordingAction->trigger();
    {
        const auto r = readrecording(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("port"), form->linkport().toStdString());
        EXPECT_TRUE(r->records.empty());
    }

    // Cancelling the dialog starts nothing; a file that cannot be made is an error box.
    answer(std::nullopt);
    additions->recording->RecordSessionAction->trigger();
    EXPECT_FALSE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
    for (QAction* a :
         {additions->recording->RecordSessionAction, additions->recording->RecordFramesAction}) {
        errors.clear();
        const QString nowhere = dir.filePath(QStringLiteral("missing/file"));
        answer(nowhere);
        a->trigger();
        EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + nowhere +
                                      QStringLiteral(": No such file or directory")});
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
        EXPECT_TRUE(form->toolTip().isEmpty());
    }
}

TEST_F(AdditionsWindow, TheFrameLogHoldsEveryFrameInOrder) {
    const QString path = dir.filePath(QStringLiteral("frames.csv"));
    answer(path);
    additions->recording->RecordFramesAction->trigger();
    ASSERT_TRUE(additions->recording->RecordFramesAction->isChecked());
    std::vector<std::uint64_t> numbers;
    std::vector<std::array<std::uint8_t, 240>> frames;
    for (int n = 0; n < 6; ++n) {
        captureat(n % 4, n % 7, 100, ramp(n * 17));
        numbers.push_back(form->lastframe().number);
        frames.push_back(form->samples);
    }
    additions->recording->StopRecordingAction->trigger();
    EXPECT_FALSE(additions->recording->RecordFramesAction->isChecked());
    EXPECT_TRUE(form->toolTip().isEmpty());
    captureat(0, 0, 100, ramp(1)); // after the stop: not in the log
    const csvtest::Parsed p = csvtest::parse(readall(path).toStdString());
    EXPECT_TRUE(p.wellformed);
    ASSERT_EQ(p.rows.size(), 6 * 240u);
    EXPECT_EQ(p.names, (std::vector<std::string>{"frame", "index", "time_s", "level", "volts"}));
    int wrong = 0;
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t i = 0; i < 240; ++i) {
            const auto& row = p.rows[f * 240 + i];
            wrong += row[0] != double(numbers[f]) || row[1] != double(i) ||
                     row[3] != frames[f][i] ||
                     row[4] != quindle::levelvolts(frames[f][i], int(f % 4)) ||
                     row[2] != csvtest::exacttime(std::int64_t(i), int(f % 7));
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// A file that stops taking writes (a file size limit, as a full disk does) ends the recording
// with an error box; the file keeps what was written and the window goes on drawing.
TEST_F(AdditionsWindow, AFailedWriteStopsTheRecordingWithAnErrorAndKeepsTheFile) {
    struct Case {
        const char* name;
        QAction* action;
    };
    for (const Case& c : {Case{"session", additions->recording->RecordSessionAction},
                          Case{"frames", additions->recording->RecordFramesAction}}) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".out"));
        answer(path);
        c.action->trigger();
        ASSERT_TRUE(c.action->isChecked());
        const std::uint64_t before = form->lastframe().number;
        {
            const quindle::testsupport::FileSizeLimit limit(3000);
            for (int n = 0; n < 40; ++n)
                captureat(1, 3, 80, ramp(n));
        }
        EXPECT_EQ(form->lastframe().number, before + 40);
        EXPECT_FALSE(c.action->isChecked());
        EXPECT_TRUE(form->toolTip().isEmpty());
        EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
        // The box comes once the receive handler has returned.
        ASSERT_TRUE(spinuntil([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors, QStringList{QStringLiteral("Recording stopped. Cannot write to ") + path +
                                      QStringLiteral(": File too large")});
        const QByteArray kept = readall(path);
        if (std::string(c.name) == "session") {
            // Cut back to its last whole record: readable to its end, short of the limit by
            // less than one frame's record and its reply's.
            const auto r = readrecording(path);
            ASSERT_TRUE(r);
            EXPECT_FALSE(r->warning);
            EXPECT_EQ(r->whole, std::size_t(kept.size()));
            EXPECT_LE(kept.size(), 3000);
            EXPECT_GT(kept.size(), 3000 - 2 * int(quindle::recordheadsize) - 246 - 2);
            ASSERT_FALSE(r->records.empty());
            const auto& first = r->records.front().bytes;
            EXPECT_EQ(std::string(first.begin(), first.begin() + 5), "I\x50PTR");
        } else {
            EXPECT_EQ(kept.size(), 3000);
            EXPECT_TRUE(kept.startsWith("# Quindle"));
        }
    }
}

} // namespace
