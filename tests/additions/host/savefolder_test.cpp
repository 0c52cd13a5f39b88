// The save dialogs' start folders: the program's folder for the snapshot where it may be
// written, the folder last used for each other kind, and the user's folders after that.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "savefolder.h"

namespace {

using quindle::SaveFolders;
using quindle::SaveKind;
using quindle::SavePlaces;

constexpr SaveKind kinds[] = {SaveKind::snapshot, SaveKind::picture, SaveKind::csv,
                              SaveKind::recording};

// The folders of a test: a program, pictures, documents and home, each present or not.
struct Folders {
    Folders() {
        for (const char* name :
             {"bin", "home/Pictures", "home/Documents", "last/png", "last/csv", "last/rec"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
    }
    QString at(const char* name) const { return root.filePath(QString::fromLatin1(name)); }
    QTemporaryDir root;
};

struct Case {
    const char* name;
    bool programwritable;
    const char* pictures; // relative to the test's folder; "" names none
    const char* documents;
    const char* home;
    // The folders last used for pictures, CSV and recordings; "" for none.
    const char* lastpicture;
    const char* lastcsv;
    const char* lastrecording;
    // Where the snapshot, pictures, CSV and recordings start.
    const char* expected[4];
};

const Case cases[] = {
    {"WritableProgramFolder",
     true,
     "home/Pictures",
     "home/Documents",
     "home",
     "",
     "",
     "",
     {"bin", "home/Pictures", "home/Documents", "home/Documents"}},
    {"ReadOnlyProgramFolder",
     false,
     "home/Pictures",
     "home/Documents",
     "home",
     "",
     "",
     "",
     {"home/Pictures", "home/Pictures", "home/Documents", "home/Documents"}},
    {"MissingPicturesFolder",
     false,
     "home/NoPictures",
     "home/Documents",
     "home",
     "",
     "",
     "",
     {"home", "home", "home/Documents", "home/Documents"}},
    {"NoPicturesFolderNamed", false, "", "", "home", "", "", "", {"home", "home", "home", "home"}},
    {"MissingDocumentsFolder",
     true,
     "home/Pictures",
     "home/NoDocuments",
     "home",
     "",
     "",
     "",
     {"bin", "home/Pictures", "home", "home"}},
    {"LastUsedFolderPerKind",
     true,
     "home/Pictures",
     "home/Documents",
     "home",
     "last/png",
     "last/csv",
     "last/rec",
     {"bin", "last/png", "last/csv", "last/rec"}},
    {"LastUsedOnlyForOneKind",
     false,
     "home/Pictures",
     "home/Documents",
     "home",
     "",
     "last/csv",
     "",
     {"home/Pictures", "home/Pictures", "last/csv", "home/Documents"}},
    {"LastUsedFolderRemoved",
     true,
     "home/Pictures",
     "home/Documents",
     "home",
     "last/gone",
     "last/gone",
     "last/gone",
     {"bin", "home/Pictures", "home/Documents", "home/Documents"}},
    {"NothingPresent", false, "none/a", "none/b", "none/c", "", "", "", {"/", "/", "/", "/"}},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StartFolder : public ::testing::TestWithParam<Case> {};

TEST_P(StartFolder, FollowsTheProgramsFolderTheLastUsedAndTheUsersFolders) {
    const Case& c = GetParam();
    Folders f;
    ASSERT_TRUE(f.root.isValid());
    const auto path = [&](const char* name) {
        return *name == '\0' ? QString() : *name == '/' ? QString::fromLatin1(name) : f.at(name);
    };
    const SavePlaces places{f.at("bin"), c.programwritable, path(c.pictures), path(c.documents),
                            path(c.home)};
    SaveFolders folders;
    const std::pair<SaveKind, const char*> last[] = {{SaveKind::picture, c.lastpicture},
                                                     {SaveKind::csv, c.lastcsv},
                                                     {SaveKind::recording, c.lastrecording}};
    for (auto [kind, folder] : last)
        if (*folder)
            folders.used(kind, path(folder) + QStringLiteral("/file.ext"));
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        EXPECT_EQ(folders.startfolder(kinds[k], places), path(c.expected[k])) << "kind " << k;
    // Forgotten, as at the start of a run: no kind has a last folder.
    folders.forget();
    SaveFolders fresh;
    for (SaveKind kind : kinds)
        EXPECT_EQ(folders.startfolder(kind, places), fresh.startfolder(kind, places));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StartFolder, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A saved snapshot does not move the snapshot's start: it keeps to the program's folder.
TEST(StartFolder, TheSnapshotKeepsToItsOneFolder) {
    Folders f;
    const SavePlaces places{f.at("bin"), true, f.at("home/Pictures"), f.at("home/Documents"),
                            f.at("home")};
    SaveFolders folders;
    folders.used(SaveKind::snapshot, f.at("last/png/s.bmp"));
    EXPECT_EQ(folders.startfolder(SaveKind::snapshot, places), f.at("bin"));
    EXPECT_EQ(folders.startfolder(SaveKind::picture, places), f.at("home/Pictures"));
}

// Writable means that this user can make a file there: the check agrees with trying it, for
// root too (who may write into a folder without write permission).
TEST(FolderWritable, AgreesWithMakingAFileThere) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString open = root.filePath(QStringLiteral("open"));
    const QString shut = root.filePath(QStringLiteral("shut"));
    const QString file = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QDir().mkpath(open) && QDir().mkpath(shut));
    ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 0555), 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto canmake = [](const QString& folder) {
        QFile probe(folder + QStringLiteral("/probe"));
        const bool made = probe.open(QIODevice::WriteOnly);
        if (made)
            probe.remove();
        return made;
    };
    for (const QString& folder : {open, shut})
        EXPECT_EQ(quindle::folderwritable(folder), canmake(folder)) << folder.toStdString();
    EXPECT_TRUE(quindle::folderwritable(open));
    EXPECT_FALSE(quindle::folderwritable(root.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(quindle::folderwritable(file)) << "a file is no folder";
    EXPECT_FALSE(quindle::folderwritable(QString()));
    ::chmod(QFile::encodeName(shut).constData(), 0755);
}

// The places of the running program: its own folder, and the user's home.
TEST(SystemPlaces, NameTheProgramsFolderAndHome) {
    const SavePlaces p = quindle::systemsaveplaces();
    EXPECT_EQ(p.program, QCoreApplication::applicationDirPath());
    EXPECT_EQ(p.programwritable, quindle::folderwritable(p.program));
    EXPECT_EQ(p.home, QDir::homePath());
}

} // namespace
