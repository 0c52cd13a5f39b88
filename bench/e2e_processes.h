// The processes of the end-to-end benchmarks: the board's end of a pseudo-terminal, the
// program side in a forked child, and the simulated board.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <new>
#include <optional>
#include <pty.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace quindle::bench {

// The board's end of a pseudo-terminal: the raw master, polled. The slave stays open here too,
// so the master never sees a hang-up while the program has not opened it yet.
class Line {
public:
    Line() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            master = slave = -1;
            return;
        }
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        for (int fd : {master, slave})
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
        boardfds().insert({master, slave});
    }
    ~Line() {
        boardfds().erase(master);
        boardfds().erase(slave);
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    bool ok() const { return master >= 0; }

    int master = -1, slave = -1;
    std::string path;
};

// The scope view's size in the program side, closed at 0 x 0; everything turns on the
// averaging, envelope, persistence and Measurements window with it (ProgramSideOptions).
struct ViewSize {
    int width = 0, height = 0;
    bool everything = false;
    bool open() const { return width > 0 && height > 0; }
};

enum class Side {
    window, // TForm1 with the program's port (TPortDriver)
    driver, // TCommPortDriver alone, with a handler that only counts
};

// What the board's side asks of the program on the other end of the line, Quindle's side or the
// floor: its figures so far, and its end.
class LineProgram {
public:
    virtual ~LineProgram() = default;
    virtual std::optional<Status> status() = 0;
    // Ends the program; its exit status.
    virtual int quit() = 0;
};

// The program side in a forked child: no Qt exists in this process before the fork.
class ProgramSide : public LineProgram {
public:
    // port: the device COM2 names, opened when it is not empty (always for the driver alone);
    // platform: the Qt platform plug-in of the window.
    // view: the scope view's size, open when both are above 0 (the window side only).
    // typed: a name typed into the port box instead of COM2 (the window side only).
    ProgramSide(const std::string& port, const std::string& platform, Side side = Side::window,
                ViewSize view = {}, const std::string& typed = {}) {
        void* map = ::mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        shared_ = new (map) SharedCounters;
        int command[2], reply[2];
        if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        forkns = monotonicns();
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int fd : boardfds())
                ::close(fd);
            ::close(command[1]);
            ::close(reply[0]);
            if (!port.empty())
                ::setenv("QUINDLE_COM2", port.c_str(), 1);
            char name[] = "quindle";
            char* argv[] = {name, nullptr};
            ProgramSideOptions options;
            options.openlink = !port.empty() || !typed.empty();
            options.portname = typed;
            options.commandfd = command[0];
            options.replyfd = reply[1];
            options.shared = shared_;
            options.platform = platform;
            options.viewwidth = view.width;
            options.viewheight = view.height;
            options.everything = view.everything;
            const int rc = side == Side::window ? runprogramside(1, argv, options)
                                                : rundriverside(1, argv, options);
            std::fflush(stderr);
            ::_exit(rc);
        }
        ::close(command[0]);
        ::close(reply[1]);
        command_ = command[1];
        reply_ = reply[0];
        if (pid < 0)
            std::perror("fork");
    }
    ~ProgramSide() override {
        if (pid > 0)
            quit();
        if (command_ >= 0)
            ::close(command_);
        if (reply_ >= 0)
            ::close(reply_);
        if (shared_)
            ::munmap(shared_, sizeof(SharedCounters));
    }
    ProgramSide(const ProgramSide&) = delete;
    ProgramSide& operator=(const ProgramSide&) = delete;

    // Waits for the window (and the link); false when it did not come up.
    bool waitready(int timeoutms = 20000) {
        if (pid <= 0 || !readexact(reply_, &ready, sizeof ready, timeoutms) || ready.ok != 1) {
            std::fprintf(stderr, "the program side did not come up\n");
            return false;
        }
        return true;
    }
    std::optional<Status> status() override {
        Status s;
        if (::write(command_, &StatusCommand, 1) != 1 || !readexact(reply_, &s, sizeof s, 10000))
            return std::nullopt;
        return s;
    }
    std::uint64_t frames() const { return shared_->frames.load(std::memory_order_relaxed); }
    std::uint64_t bytes() const { return shared_->bytes.load(std::memory_order_relaxed); }
    std::uint64_t historyadded() const {
        return shared_->historyadded.load(std::memory_order_relaxed);
    }
    // Moves the mouse pointer onto the window or off it; false when the program did not answer.
    bool pointer(bool on) {
        Status s;
        const char c = on ? PointerOnCommand : PointerOffCommand;
        return ::write(command_, &c, 1) == 1 && readexact(reply_, &s, sizeof s, 10000);
    }
    // Asks the window to close; the exit status.
    int quit() override {
        if (pid <= 0)
            return -1;
        [[maybe_unused]] const ssize_t n = ::write(command_, &QuitCommand, 1);
        const int rc = reap(pid, 10000);
        pid = -1;
        return rc;
    }

    pid_t pid = -1;
    std::int64_t forkns = 0;
    Ready ready;

private:
    SharedCounters* shared_ = nullptr;
    int command_ = -1, reply_ = -1;
};

// bench_floor on a port in a child of its own: a status request is a byte on its input, its
// answer a line of figures on its output.
class FloorSide : public LineProgram {
public:
    FloorSide(const std::string& program, const std::string& port) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            for (int fd : boardfds())
                ::close(fd);
            const char* argv[] = {program.c_str(), port.c_str(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            std::perror(argv[0]);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        boardfds().insert({in_, out_});
        if (pid < 0)
            std::perror("fork");
    }
    ~FloorSide() override {
        if (pid > 0)
            quit();
        for (int fd : {in_, out_}) {
            boardfds().erase(fd);
            if (fd >= 0)
                ::close(fd);
        }
    }
    FloorSide(const FloorSide&) = delete;
    FloorSide& operator=(const FloorSide&) = delete;

    // Waits for the port to be open; false when the floor did not come up.
    bool waitready(int timeoutms = 10000) {
        if (pid > 0 && readline(timeoutms) == "ready")
            return true;
        std::fprintf(stderr, "the floor did not come up\n");
        return false;
    }
    std::optional<Status> status() override {
        if (::write(in_, "s", 1) != 1)
            return std::nullopt;
        return parse(readline(10000));
    }
    // Ends it with SIGTERM, as a user would; its last line is read and left.
    int quit() override {
        if (pid <= 0)
            return -1;
        ::kill(pid, SIGTERM);
        readline(10000);
        const int rc = reap(pid, 10000);
        pid = -1;
        return rc;
    }

    pid_t pid = -1;

private:
    std::string readline(int timeoutms) {
        std::string line;
        char c = 0;
        while (readexact(out_, &c, 1, timeoutms) && c != '\n')
            line += c;
        return line;
    }
    static std::optional<Status> parse(const std::string& line) {
        unsigned long long frames = 0, reads = 0;
        double cpums = 0;
        long long switches = 0;
        if (std::sscanf(line.c_str(), "frames %llu cpu_ms %lf switches %lld reads %llu", &frames,
                        &cpums, &switches, &reads) != 4)
            return std::nullopt;
        Status s;
        s.frames = frames;
        s.cpums = cpums;
        s.switches = switches;
        s.reads = std::int64_t(reads);
        return s;
    }

    int in_ = -1, out_ = -1;
};

// A line and the program side on it, up and ready, as most phases begin; on the floor's run of
// a phase, the floor instead.
class Session {
public:
    explicit Session(const Settings& set, Side side = Side::window, ViewSize view = {}) {
        if (!line.ok())
            return;
        if (set.floorrun()) {
            floor.emplace(set.floor, line.path);
            up_ = floor->waitready();
            return;
        }
        program.emplace(line.path, set.platform, side, view);
        up_ = program->waitready();
    }
    // False when the line or the program side did not come up.
    bool up() const { return up_; }
    // The program on the line, whichever it is.
    LineProgram& peer() {
        if (program)
            return *program;
        return *floor;
    }

    Line line;
    std::optional<ProgramSide> program;
    std::optional<FloorSide> floor;

private:
    bool up_ = false;
};

// CPU use of the program side over a while: the percentage of one core, wake-ups, frames,
// paints of the scope view and (the floor's) reads of the port a second.
struct CpuFigure {
    double percent = 0, wakeups = 0, frames = 0, viewpaints = 0, seconds = 0, reads = 0;
};
// meanwhile: what the board does during the time; by default it sleeps.
std::optional<CpuFigure> cpuover(LineProgram& program, int seconds,
                                 const std::function<bool(int ms)>& meanwhile = {});
// The line rate written in bursts every burstms for set.cpuseconds to a fresh session (the floor
// on its run), as the CPU, view and history phases measure it.
std::optional<CpuFigure> linerate(const Settings& set, int burstms, Side side = Side::window,
                                  ViewSize view = {});

// Frames written as fast as the pty takes them for the time, after warmup frames drawn first.
struct FloodFigure {
    double fps = 0, cpums = 0, seconds = 0, frames = 0, switches = 0, viewpaints = 0;
    std::uint64_t written = 0, drawn = 0; // complete frames written, and drawn once drained
    Status warm;                          // the program's status once warmup frames were drawn
    Status last;                          // and once the line has drained
};
std::optional<FloodFigure> floodfor(Session& session, int seconds, std::uint64_t warmup);

// quindle-simboard in a child of its own, on a link in a scratch directory.
class SimBoard {
public:
    SimBoard(const std::string& program, const std::vector<std::string>& extra) {
        char dirname[] = "/tmp/quindle-bench-XXXXXX";
        if (!::mkdtemp(dirname))
            return;
        dir_ = dirname;
        link = dir_ + "/com2";
        std::vector<std::string> args{program, "--link", link, "--until-pid",
                                      std::to_string(::getpid())};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::perror(argv[0]);
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        boardfds().insert(out_);
        // The first line is the slave's path: the board is ready.
        std::string line;
        char c = 0;
        while (readexact(out_, &c, 1, 10000) && c != '\n')
            line += c;
        ready = !line.empty() && c == '\n';
        if (!ready)
            std::fprintf(stderr, "the simulated board did not start\n");
    }
    ~SimBoard() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            reap(pid, 10000);
        }
        if (out_ >= 0) {
            boardfds().erase(out_);
            ::close(out_);
        }
        if (!dir_.empty()) {
            ::unlink(link.c_str());
            ::rmdir(dir_.c_str());
        }
    }
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    pid_t pid = -1;
    bool ready = false;
    std::string link;

private:
    std::string dir_;
    int out_ = -1;
};

} // namespace quindle::bench
