// The snapshot button: the save dialog, the BMP file and its failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include "bmpfile.h"
#include "fakeport.h"
#include "filesizelimit.h"
#include "nodacoverride.h"
#include "unit1.h"

namespace {

// A file that cannot be opened reads as an empty array, so a missing snapshot shows up as a size
// mismatch against 30838 and needs no check of its own.
QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts a little-endian 32-bit value together from four bytes. The cast to an unsigned byte comes
// first because a plain char of 0x80 or more could sign-extend into the higher bits. The bytes 76
// 78 00 00 (hex) give 118 + 120 * 256 = 30838. The caller checks the array's size first.
std::uint32_t le32(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Each test gets a fresh form on a fake port and a temporary folder. A test sets the dialog's
// answer, clicks SpeedButton2, then looks at the file and at the collected errors.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto p = std::make_unique<FakePort>();
        // The raw pointer is taken before the move hands the port to the form; it is valid only
        // while the form lives.
        port = p.get();
        form = std::make_unique<TForm1>(std::move(p));
        form->reporterror = [this](const QString& m) { errors << m; };
    }
    // Answers the dialog with a name, or cancels it with nullopt; records what was asked.
    void answer(std::optional<QString> name) {
        form->execsavedialog = [this, name](QFileDialog& d) {
            asked << d.directory().absolutePath();
            return name;
        };
    }
    // Sends one frame, the byte 'R' and 240 samples rising by one. The samples wrap at 256: from
    // level 20, sample 235 is 255 and sample 236 is 0.
    void drawframe(std::uint8_t level) {
        std::vector<std::uint8_t> f{'R'};
        for (int i = 0; i < 240; ++i)
            f.push_back(std::uint8_t(level + i));
        port->receive(f);
    }
    // The file read back must be the header of the table and the published pixels.
    void expectsnapshot(const QString& path) {
        const QByteArray b = readall(path);
        // 14 bytes of file header, 40 of info header, 16 palette entries of 4 bytes and 256 rows
        // of 120 bytes: 118 + 30720 = 30838. A failure here leaves only this helper, before the
        // fixed offsets below are read; the calling test goes on.
        ASSERT_EQ(b.size(), 30838);
        EXPECT_EQ(b.left(2), "BM");
        EXPECT_EQ(le32(b, 2), 30838u);
        EXPECT_EQ(le32(b, 6), 0u);
        EXPECT_EQ(le32(b, 10), 118u);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), 240u);
        EXPECT_EQ(le32(b, 22), 256u);
        EXPECT_EQ(le32(b, 26), 1u | 4u << 16); // planes 1, 4 bits per pixel
        EXPECT_EQ(le32(b, 30), 0u);
        EXPECT_EQ(le32(b, 34), 30720u);
        EXPECT_EQ(le32(b, 38), 3780u);
        EXPECT_EQ(le32(b, 42), 3780u);
        EXPECT_EQ(le32(b, 46), 16u);
        EXPECT_EQ(le32(b, 50), 0u);
        const quindle::Bitmap& shown = form->Image1->picture();
        const auto& palette = quindle::standardpalette16();
        // The palette starts at 54, after both headers, and each entry is stored as blue, green,
        // red and a zero byte.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(std::uint8_t(b[54 + 4 * i]), palette[i].b);
            EXPECT_EQ(std::uint8_t(b[55 + 4 * i]), palette[i].g);
            EXPECT_EQ(std::uint8_t(b[56 + 4 * i]), palette[i].r);
            EXPECT_EQ(std::uint8_t(b[57 + 4 * i]), 0);
        }
        // Mismatches are counted so that a bad picture gives one failure and not up to 61440.
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 240; ++x) {
                // Rows are stored bottom up: y = 0 is read from 118 + 255 * 120 = 30718, the last
                // 120 bytes of the file. A byte holds two pixels, the even x in its high half. A
                // row of 240 pixels fills 120 bytes, a multiple of four, so it needs no padding.
                const std::uint8_t byte = std::uint8_t(b[118 + (255 - y) * 120 + x / 2]);
                const int index = x % 2 == 0 ? byte >> 4 : byte & 15;
                wrong += index != shown.pixel(x, y);
            }
        EXPECT_EQ(wrong, 0);
    }

    // Declared first, so the folder outlives the form.
    QTemporaryDir dir;
    FakePort* port = nullptr;
    std::unique_ptr<TForm1> form;
    QStringList errors, asked;
};

TEST_F(Snapshot, SavesTheInitialPictureAndADrawnFrameByteForByte) {
    const QString path = dir.filePath("initial.bmp");
    answer(path);
    form->SpeedButton2->click();
    EXPECT_TRUE(errors.isEmpty());
    expectsnapshot(path);
    const QByteArray initial = readall(path);

    drawframe(20);
    const QString second = dir.filePath("frame.bmp");
    answer(second);
    form->SpeedButton2->click();
    expectsnapshot(second);
    // The helper compares with whatever is shown at the time, so it would also pass if the frame
    // had changed nothing; this line shows that the picture did change.
    EXPECT_NE(readall(second), initial);
}

TEST_F(Snapshot, CancellingWritesNothingAndEveryShowingStartsInTheProgramsFolder) {
    answer(std::nullopt);
    form->SpeedButton2->click();
    form->SpeedButton2->click();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    const QString home = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    // Two entries show that both clicks asked, and that the first cancel did not move the starting
    // folder.
    EXPECT_EQ(asked, QStringList({home, home}));
}

TEST_F(Snapshot, SavingTwiceReplacesTheFileWithoutAsking) {
    const QString path = dir.filePath("same.bmp");
    answer(path);
    form->SpeedButton2->click();
    // A new frame between the clicks makes the pictures differ, so a file left over from the first
    // click would fail the comparison.
    drawframe(90);
    form->SpeedButton2->click();
    EXPECT_TRUE(errors.isEmpty());
    expectsnapshot(path);
}

TEST_F(Snapshot, ANameIsUsedExactlyAsTheDialogReturnsIt) {
    const QString path = dir.filePath("no extension");
    answer(path);
    form->SpeedButton2->click();
    // If a suffix were added, nothing would exist under this exact name and the size would be 0.
    EXPECT_EQ(readall(path).size(), 30838);
}

TEST_F(Snapshot, AFolderThatCannotBeWrittenGivesCannotCreateFile) {
    QDir(dir.path()).mkdir("ro");
    const QString folder = dir.filePath("ro");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const QString path = folder + "/shot.bmp";
    answer(path);
    {
        // A process with the DAC override capability ignores permission bits, so the click is
        // confined to this guard's scope.
        WithoutDacOverride asuser;
        form->SpeedButton2->click();
    }
    // Write permission comes back before the checks, so that the temporary folder can be cleared
    // even if a file was created here.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(errors, QStringList("Cannot create file " + path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Snapshot, AMissingFolderGivesCannotCreateFile) {
    const QString path = dir.filePath("missing/shot.bmp");
    answer(path);
    form->SpeedButton2->click();
    EXPECT_EQ(errors, QStringList("Cannot create file " + path));
}

TEST_F(Snapshot, AWriteThatFailsMidwayLeavesTheExistingFileIntact) {
    const QString path = dir.filePath("keep.bmp");
    answer(path);
    form->SpeedButton2->click();
    const QByteArray before = readall(path);
    ASSERT_EQ(before.size(), 30838);

    // A file size limit below the snapshot's size makes the write fail part way through.
    drawframe(50);
    {
        const quindle::testsupport::FileSizeLimit limit(10000);
        form->SpeedButton2->click();
    }

    EXPECT_EQ(errors, QStringList("Stream write error"));
    // The old bytes must survive although the picture has changed since, and the next check allows
    // no partial file beside them.
    EXPECT_EQ(readall(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("keep.bmp"));
}

TEST_F(Snapshot, TheDialogAsShownAndDrivenByTheUser) {
    const QString path = dir.filePath("typed.bmp");
    QString title, filter, suffix;
    // Starts as true so that the check below fails if the timer never reaches the dialog.
    bool overwriteasks = true;
    // No answer is set, so the form's own dialog runs. The click does not return until that dialog
    // closes, so the timer is queued beforehand and fires inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        filter = d->nameFilters().join(";");
        suffix = d->defaultSuffix();
        overwriteasks = !d->testOption(QFileDialog::DontConfirmOverwrite);
        EXPECT_NE(d->findChild<QLabel*>("Preview"), nullptr);
        // Frames go on being drawn while the dialog is open.
        drawframe(140);
        d->selectFile(path);
        // QFileDialog's accept is protected, so it is invoked by name.
        QMetaObject::invokeMethod(d, "accept");
    });
    form->SpeedButton2->click();
    EXPECT_EQ(title, "Save SCREEN as ...");
    EXPECT_EQ(filter, "Bitmaps (*.bmp)");
    EXPECT_EQ(suffix, "bmp");
    EXPECT_FALSE(overwriteasks);
    // The frame drawn while the dialog was open is the one expected in the file, so the picture
    // must be taken no earlier than that.
    expectsnapshot(path);
    EXPECT_EQ(form->Image1->picture(), *form->screenbmp);
    // The dialog's history is stored nowhere.
    EXPECT_TRUE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith("/dev/null/"));
    // The test main gives each run a configuration folder of its own, so a file there is this
    // run's.
    EXPECT_FALSE(
        QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      "/QtProject.conf"));
}

} // namespace
