// Start-up time to the window shown, and its resident size then: in process, from exec of this
// harness, and from exec of the real program.
#include <cstdio>
#include <poll.h>

#include "e2e_processes.h"

namespace quindle::bench {
namespace {

// A fresh program side run from exec, so that loading the libraries counts too.
std::optional<double> execstartup(const std::string& self, const std::string& platform) {
    int command[2], reply[2];
    // Close-on-exec is set on all four ends and cleared in the child for just the two it needs. If
    // the child kept its own copy of the command pipe's write end, it would never see that pipe
    // end when this process goes away.
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
        return std::nullopt;
    std::fflush(stdout);
    // Read before the fork, so the fork, the exec and the loading of libraries all count, but not
    // the flush above.
    const std::int64_t t0 = monotonicns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::fcntl(command[0], F_SETFD, 0);
        ::fcntl(reply[1], F_SETFD, 0);
        const std::string in = std::to_string(command[0]), out = std::to_string(reply[1]);
        ::execl(self.c_str(), self.c_str(), "--program-side", in.c_str(), out.c_str(),
                platform.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(command[0]);
    ::close(reply[1]);
    Ready ready;
    // The child's ends are closed here by now, so a child that dies early, say with 127 after a
    // failed exec, ends the reply pipe instead of leaving it open and silent.
    const bool ok = pid > 0 && readexact(reply[0], &ready, sizeof ready, 20000) && ready.ok == 1;
    if (pid > 0) {
        [[maybe_unused]] const ssize_t n = ::write(command[1], &QuitCommand, 1);
        reap(pid, 10000);
    }
    ::close(command[1]);
    ::close(reply[0]);
    if (!ok)
        return std::nullopt;
    // The start is this process's stamp and the end the child's; both read CLOCK_MONOTONIC, so
    // they can be subtracted: from 5000000000 ns to 5180000000 ns is 180 ms.
    return ms(ready.paintedns - t0);
}

// The real program: exec until the first flush of the whole window, which Qt's painting log
// announces on stderr; then the program is ended.
std::optional<double> binarystartup(const std::string& binary, const std::string& platform) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const std::int64_t t0 = monotonicns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        ::setenv("QT_LOGGING_RULES", "qt.widgets.painting=true", 1);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    std::optional<double> shown;
    std::string line;
    char buf[4096];
    // The 20 s run from t0, not from the last output, and the 100 ms poll brings the loop back to
    // test them even when the program stays silent.
    for (std::int64_t end = t0 + 20000 * msns; !shown && monotonicns() < end;) {
        pollfd pf{err[0], POLLIN, 0};
        if (::poll(&pf, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0)
            break;
        // Stamped right after the read, before the text is searched, so the lines completed by one
        // chunk share one time.
        const std::int64_t now = monotonicns();
        line.append(buf, std::size_t(n));
        // A read may end in the middle of a line. Only text up to a newline is examined and the
        // rest waits in line, so "Flushing QReg" and "ion" from two reads are still matched as
        // one.
        for (std::size_t nl; !shown && (nl = line.find('\n')) != std::string::npos;) {
            const std::string one = line.substr(0, nl);
            line.erase(0, nl + 1);
            if (one.find("Flushing QRegion") != std::string::npos &&
                one.find("of TForm1") != std::string::npos)
                shown = ms(now - t0);
        }
    }
    // After a failed fork pid is -1, and kill with -1 would signal every process this user may
    // signal, so the test must stay.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        reap(pid, 10000);
    }
    ::close(err[0]);
    return shown;
}

} // namespace

bool startup(const Settings& set, Figures& out) {
    std::vector<double> app, form, expose, painted, total, rss;
    for (int i = 0; i < set.startups; ++i) {
        ProgramSide program("", set.platform);
        if (!program.waitready())
            return false;
        const Ready& r = program.ready;
        app.push_back(ms(r.appns - r.startns));
        form.push_back(ms(r.formns - r.appns));
        // Expose and paint are both counted from formns, so the two spans overlap and must not be
        // added up.
        expose.push_back(ms(r.exposens - r.formns));
        painted.push_back(ms(r.paintedns - r.formns));
        total.push_back(ms(r.paintedns - program.forkns));
        rss.push_back(double(r.status.rsskb));
        if (program.quit() != 0)
            return false;
    }
    const std::string n = std::to_string(set.startups);
    out.push_back(
        {"medians of " + n + " fresh processes: QApplication", percentile(app, 0.5), 1, "ms", ""});
    out.push_back({"  TForm1", percentile(form, 0.5), 1, "ms", ""});
    out.push_back({"  show to first expose", percentile(expose, 0.5), 1, "ms", ""});
    out.push_back({"  show to first paint flushed", percentile(painted, 0.5), 1, "ms", ""});
    out.push_back({"  fork to painted", percentile(total, 0.5), 1, "ms", ""});
    out.push_back({"  fork to painted, p90", percentile(total, 0.9), 1, "ms", ""});
    std::vector<double> exec;
    for (int i = 0; i < set.startups; ++i)
        if (const std::optional<double> t = execstartup(set.self, set.platform))
            exec.push_back(*t);
    // A failed run leaves no entry, so a shorter vector means at least one failure. Here that
    // fails the benchmark; for the real program below it only drops the figure, with a message.
    if (exec.size() != std::size_t(set.startups)) {
        std::fprintf(stderr, "exec of this harness: the window did not come up\n");
        return false;
    }
    out.push_back({"  exec of this harness to painted", percentile(exec, 0.5), 1, "ms", ""});
    if (!set.binary.empty() && ::access(set.binary.c_str(), X_OK) == 0) {
        std::vector<double> real;
        for (int i = 0; i < set.startups; ++i)
            if (const std::optional<double> t = binarystartup(set.binary, set.platform))
                real.push_back(*t);
        if (real.size() == std::size_t(set.startups))
            out.push_back({"  exec of build/app/quindle to its first whole-window flush",
                           percentile(real, 0.5), 1, "ms", ""});
        else
            std::fprintf(stderr, "exec of %s: no first flush seen\n", set.binary.c_str());
    }
    out.push_back({"  VmRSS with the window shown", percentile(rss, 0.5) / 1024.0, 1, "MB", ""});
    return true;
}

} // namespace quindle::bench
