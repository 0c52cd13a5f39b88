// The snapshot into a read-only folder, onto a read-only filesystem and onto a full one: the
// error is reported, the snapshot already there stays as it was (or, in a read-only folder, is
// written in place), nothing is left behind, the window is unchanged, and once the fault is
// gone the same save works. Then replacing a snapshot or an export, by the permissions of file
// and folder, and every written file onto a name that is no regular file.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <tuple>
#include <unistd.h>

#include "additions.h"
#include "alladditions.h"
#include "bmpfile.h"
#include "csvfile.h"
#include "fakeport.h"
#include "filesizelimit.h"
#include "nodacoverride.h"
#include "pngfile.h"
#include "scopeviewwindow.h"
#include "tmpfs.h"
#include "unit1.h"
#include "windowstate.h"

namespace {

using faults::capture;
using faults::changes;
using faults::WindowState;

QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The snapshot of what the window shows now.
QByteArray shown(const TForm1& form) {
    const std::vector<std::uint8_t> b = quindle::bmpfilebytes(form.Image1->picture());
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

using quindle::testsupport::fill;
using quindle::testsupport::Tmpfs;

unsigned long long freebytes(const QString& folder) {
    struct statvfs s {};
    if (::statvfs(folder.toLocal8Bit().constData(), &s) != 0)
        return ~0ull;
    return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize;
}

enum class Fault { readonlyfolder, readonlyfilesystem, fullfilesystem };

struct Case {
    Fault fault;
    const char* name;
    // The error report of a new file, and of replacing the existing one (nullptr: it is
    // replaced); %1 stands for the file name.
    const char* message;
    const char* replacemessage;
};

const Case cases[] = {
    // A folder that allows no new file still lets its existing, writable files be written.
    {Fault::readonlyfolder, "ReadOnlyFolder", "Cannot create file %1", nullptr},
    {Fault::readonlyfilesystem, "ReadOnlyFilesystem", "Cannot create file %1",
     "Cannot create file %1"},
    {Fault::fullfilesystem, "FullFilesystem", "Stream write error", "Stream write error"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The window with a stand-in port, its error reports and a folder of the test's own.
template <typename Row> class SnapshotWindow : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto p = std::make_unique<FakePort>();
        port = p.get();
        form = std::make_unique<TForm1>(std::move(p));
        form->reporterror = [this](const QString& m) { errors << m; };
        if (faults::alladditionswanted())
            alladditions = std::make_unique<faults::AllAdditions>(*form);
    }
    void save(const QString& path) {
        form->execsavedialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        form->SpeedButton2->click();
    }
    void drawframe(std::uint8_t level) {
        std::vector<std::uint8_t> f{'R'};
        for (int i = 0; i < 240; ++i)
            f.push_back(std::uint8_t(level + i * 3));
        port->receive(f);
        drawn.push_back(level);
    }

    QTemporaryDir dir;
    FakePort* port = nullptr;
    std::vector<std::uint8_t> drawn; // the levels of the frames drawn
    // Every addition on when the run asks for it; it outlives the window, whose recordings
    // write into its folder.
    std::unique_ptr<faults::AllAdditions> alladditions;
    std::unique_ptr<TForm1> form;
    QStringList errors;
};

class SnapshotFault : public SnapshotWindow<Case> {};

TEST_P(SnapshotFault, ReportsTheErrorAndLeavesTheExistingSnapshotIntact) {
    const Case& c = GetParam();
    const QString folder = dir.filePath("shots");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shots"));
    std::optional<Tmpfs> fs;
    if (c.fault != Fault::readonlyfolder) {
        fs.emplace(folder.toStdString(), 128);
        if (!fs->mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and mount rights)";
    }
    const QString keep = folder + "/keep.bmp";
    const QString fresh = folder + "/new.bmp";
    save(keep);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QByteArray kept = readall(keep);
    ASSERT_EQ(kept.size(), 30838);
    // A new frame: the snapshot that fails would have differed from the one on disk.
    drawframe(40);

    std::optional<WithoutDacOverride> asuser;
    switch (c.fault) {
    case Fault::readonlyfolder:
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup));
        asuser.emplace();
        break;
    case Fault::readonlyfilesystem:
        ASSERT_TRUE(fs->setreadonly(true));
        break;
    case Fault::fullfilesystem:
        ASSERT_TRUE(fill((folder + "/filler").toStdString()));
        break;
    }
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const unsigned long long space = freebytes(folder);

    const WindowState before = capture(*form);
    save(keep);
    save(fresh);
    auto message = [](const char* text, const QString& path) {
        const QString m = QString::fromLatin1(text);
        return m.contains("%1") ? m.arg(path) : m;
    };
    QStringList expected;
    if (c.replacemessage)
        expected << message(c.replacemessage, keep);
    expected << message(c.message, fresh);
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(changes(before, capture(*form)), std::vector<std::string>{});
    EXPECT_EQ(readall(keep), c.replacemessage ? kept : shown(*form));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files)
        << "no temporary or partial file stays behind";
    if (c.fault == Fault::fullfilesystem) {
        EXPECT_EQ(freebytes(folder), space) << "the failed saves gave their space back";
    }

    // The fault is put right: the same save goes through and holds the new frame.
    asuser.reset();
    switch (c.fault) {
    case Fault::readonlyfolder:
        ASSERT_TRUE(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        break;
    case Fault::readonlyfilesystem:
        ASSERT_TRUE(fs->setreadonly(false));
        break;
    case Fault::fullfilesystem:
        ASSERT_TRUE(QFile::remove(folder + "/filler"));
        break;
    }
    errors.clear();
    save(keep);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(readall(keep), shown(*form));
    EXPECT_NE(readall(keep), kept);
}

INSTANTIATE_TEST_SUITE_P(Faults, SnapshotFault, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Replace {
    const char* name;
    bool writablefolder;
    mode_t filemode;
    // Where the file may be written, the write fails after half of the file.
    bool failhalfway;
    // The error report, "" for none; %1 stands for the file name.
    const char* message;
    enum class Result { replacedbynewfile, writteninplace, untouched, partlywritten } result;
};

const Replace replaces[] = {
    {"WritableFileInWritableFolder", true, 0640, false, "", Replace::Result::replacedbynewfile},
    {"WritableFileInReadOnlyFolder", false, 0640, false, "", Replace::Result::writteninplace},
    {"ReadOnlyFileInWritableFolder", true, 0440, false, "Cannot create file %1",
     Replace::Result::untouched},
    {"ReadOnlyFileInReadOnlyFolder", false, 0440, false, "Cannot create file %1",
     Replace::Result::untouched},
    {"FailedWriteInWritableFolder", true, 0640, true, "Cannot write to %1: File too large",
     Replace::Result::untouched},
    // Written in place, what was written before the failure stays in the file.
    {"FailedWriteInReadOnlyFolder", false, 0640, true, "Cannot write to %1: File too large",
     Replace::Result::partlywritten},
};

void PrintTo(const Replace& r, std::ostream* os) {
    *os << r.name;
}

// The files that the window writes through the same save: the snapshot, the screen as PNG, the
// frame as CSV and the scope view's picture.
enum class Saver { bmp, png, csv, view };

const char* suffix(Saver s) {
    return s == Saver::bmp ? "bmp" : s == Saver::csv ? "csv" : "png";
}

const char* savername(Saver s) {
    return s == Saver::view ? "view" : suffix(s);
}

struct FileId {
    ino_t inode = 0;
    mode_t mode = 0;
};
FileId fileid(const QString& path) {
    struct stat s {};
    if (::stat(path.toLocal8Bit().constData(), &s) != 0)
        return {};
    return {s.st_ino, mode_t(s.st_mode & 07777)};
}

class SnapshotReplace : public SnapshotWindow<std::tuple<Replace, Saver>> {
protected:
    void SetUp() override {
        SnapshotWindow::SetUp();
        additions.emplace(*form);
        ASSERT_TRUE(additions->found());
        if (std::get<Saver>(GetParam()) == Saver::view) {
            additions->scopeview->ScopeViewAction->trigger();
            view = form->findChild<quindle::ScopeViewWindow*>();
            ASSERT_NE(view, nullptr);
            view->reporterror = [this](const QString& m) { errors << m; };
        }
    }
    void save(const QString& path) {
        form->execsavedialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        switch (std::get<Saver>(GetParam())) {
        case Saver::view:
            view->execsavedialog = [path](QFileDialog&) -> std::optional<QString> { return path; };
            view->SaveButton->click();
            break;
        case Saver::bmp:
            form->SpeedButton2->click();
            break;
        case Saver::png:
            additions->exports->SavePngAction->trigger();
            break;
        case Saver::csv:
            additions->exports->ExportCsvAction->trigger();
            break;
        }
    }
    // The file's bytes for what the window shows now.
    QByteArray expected() const {
        switch (std::get<Saver>(GetParam())) {
        case Saver::view: {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            view->picture().save(&buffer, "PNG");
            return bytes;
        }
        case Saver::png:
            return quindle::pngfilebytes(form->Image1->picture());
        case Saver::csv: {
            const std::string program = quindle::AdditionHost::programtext().toStdString();
            // With averaging on, the export writes the average, and says so.
            const std::string text =
                alladditions ? quindle::framecsv(mean(), program,
                                                 "mean of " + std::to_string(drawn.size()) +
                                                     (drawn.size() == 1 ? " frame" : " frames"))
                             : quindle::framecsv(form->lastframe(), program);
            return QByteArray(text.data(), qsizetype(text.size()));
        }
        case Saver::bmp:
            break;
        }
        return shown(*form);
    }
    // The mean of the frames drawn, which the exports act on with every addition on.
    quindle::Trace mean() const {
        quindle::Trace t(form->lastframe());
        std::array<double, 240> means{};
        for (std::size_t i = 0; i < means.size(); ++i) {
            for (std::uint8_t level : drawn)
                means[i] += std::uint8_t(level + i * 3);
            means[i] /= double(drawn.size());
        }
        t.means = means;
        t.averaged = std::uint32_t(drawn.size());
        t.meantriglevel = double(t.frame.triglevel);
        return t;
    }
    std::optional<quindle::testsupport::Additions> additions;
    quindle::ScopeViewWindow* view = nullptr;
};

// Saving onto an existing snapshot, as a user without root's powers over file permissions: it
// is replaced by a complete new file where the folder allows one, written in place where the
// folder allows no new file, and refused when the file itself may not be written. The file
// keeps its permission bits in every case. The exports and the scope view's Save follow the
// snapshot's rules.
TEST_P(SnapshotReplace, ByThePermissionsOfTheFileAndItsFolder) {
    const Replace& r = std::get<Replace>(GetParam());
    const QString folder = dir.filePath("shots");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shots"));
    const QString name =
        QStringLiteral("existing.") + QString::fromLatin1(suffix(std::get<Saver>(GetParam())));
    const QString path = folder + "/" + name;
    // The exports have nothing to write before the first frame.
    drawframe(10);
    save(path);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QByteArray old = readall(path);
    ASSERT_EQ(old, expected());
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), r.filemode), 0);
    const FileId before = fileid(path);
    drawframe(70);
    const QByteArray now = expected();
    ASSERT_NE(now, old);
    const rlim_t sizelimit = rlim_t(now.size() / 2);

    const mode_t foldermode = r.writablefolder ? 0755 : 0555;
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), foldermode), 0);
    {
        WithoutDacOverride asuser;
        std::optional<quindle::testsupport::FileSizeLimit> limit;
        if (r.failhalfway)
            limit.emplace(sizelimit);
        save(path);
    }
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);

    // The snapshot keeps its own text for a failed write; every other save names the file and
    // the system's reason.
    QString message = QString::fromLatin1(r.message);
    if (std::get<Saver>(GetParam()) == Saver::bmp && message.startsWith("Cannot write to"))
        message = QStringLiteral("Stream write error");
    EXPECT_EQ(errors, message.isEmpty() ? QStringList() : QStringList(message.arg(path)));
    const FileId after = fileid(path);
    EXPECT_EQ(after.mode, r.filemode) << "the permission bits stay";
    switch (r.result) {
    case Replace::Result::replacedbynewfile:
        EXPECT_EQ(readall(path), now);
        EXPECT_NE(after.inode, before.inode) << "a complete new file took the old one's place";
        break;
    case Replace::Result::writteninplace:
        EXPECT_EQ(readall(path), now);
        EXPECT_EQ(after.inode, before.inode);
        break;
    case Replace::Result::untouched:
        EXPECT_EQ(readall(path), old);
        EXPECT_EQ(after.inode, before.inode);
        break;
    case Replace::Result::partlywritten:
        EXPECT_EQ(readall(path), now.left(qsizetype(sizelimit)));
        EXPECT_EQ(after.inode, before.inode);
        break;
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(name))
        << "no temporary file stays behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, SnapshotReplace,
                         ::testing::Combine(::testing::ValuesIn(replaces),
                                            ::testing::Values(Saver::bmp, Saver::png, Saver::csv,
                                                              Saver::view)),
                         [](const auto& info) {
                             return std::string(std::get<Replace>(info.param).name) + "_" +
                                    savername(std::get<Saver>(info.param));
                         });

// Every file the window writes, onto a name that is not a regular file: a FIFO without a
// reader, a folder and a terminal are refused with the file's error box, and the call returns
// (an open that waited for a reader would hold the window, and the test, for good); /dev/null
// takes the bytes. The name stays what it was, the terminal gets nothing, and the window is
// as before.
enum class Target { fifo, folder, terminal, devnull };
enum class Writer { bmp, png, csv, session, frames, viewpng, viewsvg };

const char* targetname(Target t) {
    switch (t) {
    case Target::fifo:
        return "Fifo";
    case Target::folder:
        return "Folder";
    case Target::terminal:
        return "Terminal";
    case Target::devnull:
        return "DevNull";
    }
    return "";
}

const char* writername(Writer w) {
    static const char* const names[] = {"bmp",    "png",     "csv",    "session",
                                        "frames", "viewpng", "viewsvg"};
    return names[int(w)];
}

class SnapshotTarget : public SnapshotWindow<std::tuple<Target, Writer>> {
protected:
    void SetUp() override {
        SnapshotWindow::SetUp();
        additions.emplace(*form);
        ASSERT_TRUE(additions->found());
        drawframe(20);
        // A session recording that runs already would be stopped by the row's own: the user
        // stops it first.
        if (alladditions && std::get<Writer>(GetParam()) == Writer::session) {
            additions->recording->StopRecordingAction->trigger();
            ASSERT_FALSE(additions->recording->session().running());
        }
        if (viewwriter()) {
            form->findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
            view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
            ASSERT_NE(view, nullptr);
            view->reporterror = [this](const QString& m) { errors << m; };
        }
    }
    void TearDown() override {
        for (int fd : {master, slave})
            if (fd >= 0)
                ::close(fd);
    }
    bool viewwriter() const {
        const Writer w = std::get<Writer>(GetParam());
        return w == Writer::viewpng || w == Writer::viewsvg;
    }
    bool recording() const {
        const Writer w = std::get<Writer>(GetParam());
        return w == Writer::session || w == Writer::frames;
    }
    QAction* recordaction() const {
        return std::get<Writer>(GetParam()) == Writer::session
                   ? additions->recording->RecordSessionAction
                   : additions->recording->RecordFramesAction;
    }
    // The name, made as the row asks.
    QString make() {
        switch (std::get<Target>(GetParam())) {
        case Target::fifo: {
            const QString path = dir.filePath(QStringLiteral("fifo"));
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
        }
        case Target::folder: {
            const QString path = dir.filePath(QStringLiteral("folder"));
            return QDir(dir.path()).mkdir(QStringLiteral("folder")) ? path : QString();
        }
        case Target::terminal: {
            char name[256];
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
                return QString();
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            return QString::fromLocal8Bit(name);
        }
        case Target::devnull:
            return QStringLiteral("/dev/null");
        }
        return QString();
    }
    void write(const QString& path) {
        form->execsavedialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        switch (std::get<Writer>(GetParam())) {
        case Writer::bmp:
            form->SpeedButton2->click();
            break;
        case Writer::png:
            additions->exports->SavePngAction->trigger();
            break;
        case Writer::csv:
            additions->exports->ExportCsvAction->trigger();
            break;
        case Writer::session:
        case Writer::frames:
            recordaction()->trigger();
            break;
        case Writer::viewpng:
        case Writer::viewsvg:
            view->execsavedialog = [path](QFileDialog&) -> std::optional<QString> { return path; };
            view->SaveButton->click();
            break;
        }
    }
    std::optional<quindle::testsupport::Additions> additions;
    quindle::ScopeViewWindow* view = nullptr;
    int master = -1, slave = -1;
};

TEST_P(SnapshotTarget, OnlyARegularFileOrDevNullIsWrittenAndNothingWaits) {
    const Target target = std::get<Target>(GetParam());
    QString path = make();
    ASSERT_FALSE(path.isEmpty());
    // The scope view writes SVG for a name ending in ".svg" and adds ".png" to a bare name; a
    // link gives the FIFO, the folder or the terminal such a name.
    const Writer writer = std::get<Writer>(GetParam());
    if (writer == Writer::viewsvg || writer == Writer::viewpng) {
        const QString link = dir.filePath(writer == Writer::viewsvg ? QStringLiteral("view.svg")
                                                                    : QStringLiteral("view.png"));
        ASSERT_TRUE(QFile::link(path, link));
        path = link;
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    const WindowState state = capture(*form);

    write(path);

    if (target == Target::devnull) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        if (recording()) {
            EXPECT_TRUE(recordaction()->isChecked());
            port->receive({'I', 9});
            drawframe(90);
            additions->recording->StopRecordingAction->trigger();
            EXPECT_FALSE(recordaction()->isChecked());
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        }
    } else {
        QString expected = QStringLiteral("Cannot create file ") + path;
        if (recording())
            expected += target == Target::folder ? QStringLiteral(": Is a directory")
                                                 : QStringLiteral(": Not a regular file");
        EXPECT_EQ(errors, QStringList(expected));
        if (recording()) {
            EXPECT_FALSE(recordaction()->isChecked());
        }
        EXPECT_EQ(changes(state, capture(*form)), std::vector<std::string>{});
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the name keeps its kind";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (master >= 0) {
        char byte;
        EXPECT_EQ(::read(master, &byte, 1), -1) << "the terminal got nothing";
    }
    QStringList left =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    left.removeAll(QStringLiteral("view.svg"));
    left.removeAll(QStringLiteral("view.png"));
    left.removeAll(QStringLiteral("fifo"));
    left.removeAll(QStringLiteral("folder"));
    EXPECT_EQ(left, QStringList()) << "nothing is left beside the name";
}

INSTANTIATE_TEST_SUITE_P(Faults, SnapshotTarget,
                         ::testing::Combine(::testing::Values(Target::fifo, Target::folder,
                                                              Target::terminal, Target::devnull),
                                            ::testing::Values(Writer::bmp, Writer::png, Writer::csv,
                                                              Writer::session, Writer::frames,
                                                              Writer::viewpng, Writer::viewsvg)),
                         [](const auto& info) {
                             return std::string(targetname(std::get<Target>(info.param))) + "_" +
                                    writername(std::get<Writer>(info.param));
                         });

} // namespace
