// Opens that fail: the device missing, unplugged, held by another program or another user's,
// and no port chosen. The window shows the error caption, the port box's tooltip the line that
// says why, and nothing else changes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <climits>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>

#include "faultrig.h"
#include "portlock.h"

extern char** environ;

namespace {

using namespace faults;

enum class Refusal {
    missing,
    unplugged,
    lockedbyquindle,
    heldexclusively,
    otheruser,
    noport,
    lockfile,
    heldwithoutlock,
};

struct Case {
    Refusal refusal;
    const char* name;
    // Refused only to a process without root's capabilities.
    bool asuser;
};

const Case cases[] = {
    {Refusal::missing, "MissingDevice", false},
    {Refusal::unplugged, "UnpluggedAdaptersName", false},
    {Refusal::lockedbyquindle, "LockedByAnotherCopyOfQuindle", false},
    {Refusal::heldexclusively, "HeldExclusivelyByATerminalProgram", false},
    {Refusal::otheruser, "AnotherUsersDevice", true},
    {Refusal::noport, "NoPortChosen", false},
    {Refusal::lockfile, "LockFileOfARunningProgram", false},
    {Refusal::heldwithoutlock, "HeldOpenWithoutAnyLock", false},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The rows this process meets as a refusal: root opens a device held exclusively or owned by
// another user anyway, so those rows run in AsAUser, without root's capabilities.
std::vector<Case> rowshere() {
    std::vector<Case> rows;
    for (const Case& c : cases)
        if (!c.asuser || !privileged())
            rows.push_back(c);
    return rows;
}

class RefusedOpen : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedOpen, ShowsTheErrorCaptionChangesNothingElseAndTheNextOpenWorks) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Pty board;
    std::optional<EnvVar> com2(std::in_place, "QUINDLE_COM2", board.path);
    Window w;
    livedin(w, board);
    if (HasFatalFailure())
        return;

    std::optional<Holder> holder;
    std::optional<EnvVar> scan;
    struct stat owner {};
    ASSERT_EQ(::fstat(board.slave, &owner), 0);
    const std::string missingfix = " (no such device; is the adapter plugged in? It is usually "
                                   "/dev/ttyUSB0 or /dev/ttyACM0)";
    const std::string lockpath =
        quindle::lockfolder() + "/" + quindle::lockname(std::filesystem::canonical(board.path));
    std::string line; // the failure's line on standard error and in the tooltip
    switch (c.refusal) {
    case Refusal::missing:
        com2.reset();
        com2.emplace("QUINDLE_COM2", dir.filePath("ttyUSB0").toStdString());
        line = "quindle: COM2: cannot open " + dir.filePath("ttyUSB0").toStdString() +
               ": No such file or directory" + missingfix;
        break;
    case Refusal::unplugged:
        // The name a udev rule gave the adapter stays behind, pointing at nothing.
        ASSERT_EQ(::symlink(dir.filePath("ttyUSB0").toLocal8Bit().constData(),
                            dir.filePath("scope").toLocal8Bit().constData()),
                  0);
        com2.reset();
        com2.emplace("QUINDLE_COM2", dir.filePath("scope").toStdString());
        line = "quindle: COM2: cannot open " + dir.filePath("scope").toStdString() +
               ": No such file or directory" + missingfix;
        break;
    case Refusal::lockedbyquindle:
        holder.emplace(board.path, Holder::Way::lock);
        ASSERT_TRUE(holder->held());
        line = "quindle: COM2: " + board.path +
               " is in use by another program, which holds a "
               "lock on it";
        break;
    case Refusal::heldexclusively:
        holder.emplace(board.path, Holder::Way::exclusive);
        ASSERT_TRUE(holder->held());
        // Root opens the terminal all the same and sees the mode; a user's open is refused.
        line = privileged() ? "quindle: COM2: " + board.path +
                                  " is in use by another program, which holds it in exclusive mode"
                            : "quindle: COM2: cannot open " + board.path +
                                  ": Device or resource busy (another program holds it in "
                                  "exclusive mode; close that program)";
        break;
    case Refusal::otheruser:
        // A device of the group dialout that the user is not in; an ordinary user running
        // the tests can only take the permissions away from the device.
        if (const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
            ::fchown(board.slave, other, other) == 0)
            ASSERT_EQ(::fchmod(board.slave, 0660), 0);
        else
            ASSERT_EQ(::fchmod(board.slave, 0), 0);
        line = "quindle: COM2: cannot open " + board.path +
               ": Permission denied (add your user to the dialout group: sudo adduser $USER "
               "dialout, then log in again)";
        break;
    case Refusal::noport:
        w.form->ComboBox1->setCurrentIndex(-1);
        line = "quindle: no port chosen (choose COM1 to COM8, or type a device path such as "
               "/dev/ttyUSB0)";
        break;
    case Refusal::lockfile: {
        // A serial terminal program that takes the UUCP lock file, as they do.
        holder.emplace(board.path, Holder::Way::plain);
        ASSERT_TRUE(holder->held());
        std::ofstream(lockpath) << std::string(10 - std::to_string(holder->pid()).size(), ' ')
                                << holder->pid() << "\n";
        line = "quindle: COM2: " + board.path + " is in use by " +
               quindle::programname(holder->pid()) + " (pid " + std::to_string(holder->pid()) + ")";
        break;
    }
    case Refusal::heldwithoutlock:
        // A program that opened the device with a plain open() before Quindle: only the
        // search of the open descriptors finds it, which pseudo-terminals get only on demand.
        scan.emplace("QUINDLE_SCAN_PTY", "1");
        holder.emplace(board.path, Holder::Way::plain);
        ASSERT_TRUE(holder->held());
        line = "quindle: COM2: " + board.path + " is in use by " +
               quindle::programname(holder->pid()) + " (pid " + std::to_string(holder->pid()) + ")";
        break;
    }
    ASSERT_FALSE(line.empty());

    const WindowState before = capture(*w.form);
    const int fds = descriptors();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(w.open(), "") << "no box is shown";
        EXPECT_EQ(changes(before, capture(*w.form)),
                  (std::vector<std::string>{"ComboBox1.hint", "caption"}));
        EXPECT_EQ(w.form->windowTitle(), errorcaption);
        EXPECT_FALSE(w.driver->isopen());
        EXPECT_EQ(descriptors(), fds);
        EXPECT_EQ(w.driver->lasterror(), line);
        // What a screen reader gives as the box's description starts with the same line.
        const QString description = QAccessible::queryAccessibleInterface(w.form->ComboBox1)
                                        ->text(QAccessible::Description);
        EXPECT_EQ(description.section(QLatin1Char('\n'), 0, 0).toStdString(), line);
    }
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
    if (c.refusal == Refusal::heldexclusively) {
        // The other program's exclusive mode is left as it set it.
        int excl = 0;
        ASSERT_EQ(::ioctl(board.slave, TIOCGEXCL, &excl), 0);
        EXPECT_NE(excl, 0);
    }
    if (c.refusal == Refusal::lockfile) {
        // The other program's lock file is left as it was.
        std::ifstream in(lockpath);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(content, std::string(10 - std::to_string(holder->pid()).size(), ' ') +
                               std::to_string(holder->pid()) + "\n");
        std::filesystem::remove(lockpath);
    }

    // The user puts it right and tries again: the link opens on a new stream, so the frame
    // that was half received when the link was closed is dropped, the first report is
    // answered and the next frame is drawn.
    holder.reset();
    scan.reset();
    if (c.refusal == Refusal::otheruser) {
        (void)!::fchown(board.slave, owner.st_uid, owner.st_gid);
        ASSERT_EQ(::fchmod(board.slave, owner.st_mode & 07777), 0);
    }
    com2.reset();
    com2.emplace("QUINDLE_COM2", board.path);
    w.form->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(w.open(), "Reset the PIC now.");
    EXPECT_EQ(w.form->windowTitle(), " Quindle [COM2]");
    EXPECT_EQ(w.driver->lasterror(), "");
    EXPECT_FALSE(w.form->ComboBox1->toolTip().contains("quindle:")) << "the failure is over";
    EXPECT_EQ(w.form->samplecount, 0);
    board.write(text(join({idle(0x41), {'P', 'T', 'R'}, samplesfrom(3, 240), {'F'}})));
    ASSERT_TRUE(spinuntil([&] { return w.form->frames == 2; }));
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(w.form->samples[std::size_t(i)], std::uint8_t(3 + i)) << i;
    EXPECT_EQ(board.drain(), "\x01\x03");
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedOpen, ::testing::ValuesIn(rowshere()),
                         [](const auto& info) { return std::string(info.param.name); });

std::string findprogram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// Every row of RefusedOpen again in a copy of this test program that has lost the powers by
// which root opens any device: as the user of a desktop meets the refusals.
TEST(AsAUser, RefusedOpensWithoutThePermissionCapabilities) {
    if (!privileged())
        GTEST_SKIP() << "this user has none of the capabilities: RefusedOpen runs every row";
    const std::string setpriv = findprogram("setpriv");
    if (setpriv.empty())
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);

    QTemporaryDir dir;
    const std::string output = dir.filePath("asuser.txt").toStdString();
    const std::vector<std::string> lowered{
        setpriv, "--bounding-set=-sys_admin,-dac_override,-dac_read_search", "--"};
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), lowered.begin(), lowered.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int status = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            ::waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (run({"/bin/true"}) != 0)
        GTEST_SKIP() << "setpriv cannot lower the capabilities here";
    const int status = run({self, "--gtest_filter=Faults/RefusedOpen.*"});

    std::ifstream in(output);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] " + std::to_string(std::size(cases)) + " tests."),
              std::string::npos)
        << log;
}

} // namespace
