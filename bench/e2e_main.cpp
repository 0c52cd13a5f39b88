// Prints end-to-end figures of Quindle against a board on a pseudo-terminal: the idle reply's
// round trip, CPU time silent and at the line rate, frames per second in flood, status letters
// with the pointer on and off the window, start-up time and resident memory, and the flood and
// the line rate with the scope view open, alone and with averaging, persistence and the
// Measurements window on, and the round trip through ser2net. Every phase runs
// on the offscreen platform (the program's own cost) and, where an X display is available or
// Xvfb can be started, on the xcb platform (what a user's desktop costs); the two columns and
// their ratio are printed side by side. The program side runs in a child process.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>
#include <utility>

#include "e2e.h"

namespace {

using namespace quindle::bench;

struct Phase {
    const char* name;
    const char* title;
    bool (*run)(const Settings&, Figures&);
};

constexpr Phase phases[] = {
    {"roundtrip", "Round trip, idle report written -> two-byte reply read", roundtrip},
    {"cpu", "CPU time of the program side (getrusage in the program, whole process)", cputime},
    {"flood",
     "Flood: frames (\"P\", \"T\", \"R\", 240 samples, \"F\") as fast as the pty takes them",
     flood},
    {"letters", "Status letters at full speed, the mouse pointer off and on the window", letters},
    {"startup", "Start-up and resident memory", startup},
    {"view", "The scope view open and following, beside the same runs with it closed", scopeview},
    {"history",
     "Frames over time: the scope view alone, then with the mean of 64, its envelope, fading "
     "persistence and the Measurements window on",
     history},
    {"network",
     "Round trip through ser2net on loopback (raw and telnet(rfc2217), chardelay: false) beside "
     "a direct pty, and the server away and back",
     network},
};

std::string value(const std::optional<double>& v, int decimals) {
    if (!v)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return text;
}

// The figure of a run with that name, the occurrence-th of that name (sub-rows such as
// "  context switches" repeat under each heading row).
std::optional<double> find(const Figures& run, const std::string& name, int occurrence) {
    for (const Figure& f : run)
        if (f.name == name && occurrence-- == 0)
            return f.value;
    return std::nullopt;
}

// One row per figure: the value on each platform and X / offscreen.
void printtable(const Phase& phase, const std::vector<std::string>& platforms,
                const std::map<std::string, Figures>& runs) {
    std::printf("%s\n", phase.title);
    // Rows in the order of the first run that has them, each a name and its occurrence.
    std::vector<std::pair<Figure, int>> rows;
    for (const std::string& p : platforms) {
        const auto r = runs.find(p);
        if (r == runs.end())
            continue;
        std::map<std::string, int> seen;
        for (const Figure& f : r->second) {
            const int k = seen[f.name]++;
            bool have = false;
            for (const auto& row : rows)
                have = have || (row.first.name == f.name && row.second == k);
            if (!have)
                rows.emplace_back(f, k);
        }
    }
    std::printf("  %-58s", "");
    for (const std::string& p : platforms)
        std::printf(" %10s", p == "xcb" ? "X (xcb)" : p.c_str());
    if (platforms.size() == 2)
        std::printf(" %8s", "X/offs.");
    std::printf("  unit, target\n");
    for (const auto& [row, k] : rows) {
        std::vector<std::optional<double>> values;
        for (const std::string& p : platforms) {
            const auto r = runs.find(p);
            values.push_back(r == runs.end() ? std::nullopt : find(r->second, row.name, k));
        }
        std::printf("  %-58s", row.name.c_str());
        for (const auto& v : values)
            std::printf(" %10s", value(v, row.decimals).c_str());
        if (platforms.size() == 2) {
            std::optional<double> ratio;
            if (values[0] && values[1] && *values[0] != 0)
                ratio = *values[1] / *values[0];
            std::printf(" %8s", value(ratio, 2).c_str());
        }
        std::printf("  %s%s%s\n", row.unit.c_str(),
                    row.target.empty() || row.unit.empty() ? "" : ", ", row.target.c_str());
    }
}

int usage(int rc) {
    std::fprintf(
        rc == 0 ? stdout : stderr,
        "Usage: bench_e2e [--quick] [--platform offscreen|xcb] [--view WxH] [--simboard PATH] "
        "[--binary PATH] [roundtrip] [cpu] [flood] [letters] [startup] [view] [history] [network]\n"
        "Prints end-to-end figures of Quindle against a board on a pseudo-terminal, on\n"
        "the offscreen platform and on X (DISPLAY, or an Xvfb started for the run);\n"
        "without a phase named, runs them all. --quick runs each for a moment only.\n"
        "--view sets the scope view's size in the view and history phases (1280x720).\n");
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    // The exec'd program side of the start-up figure.
    if (argc == 5 && std::strcmp(argv[1], "--program-side") == 0) {
        ProgramSideOptions options;
        options.commandfd = std::atoi(argv[2]);
        options.replyfd = std::atoi(argv[3]);
        options.platform = argv[4];
        return runprogramside(1, argv, options);
    }

    Settings set;
#ifdef QUINDLE_SIMBOARD
    set.simboard = QUINDLE_SIMBOARD;
#endif
#ifdef QUINDLE_BINARY
    set.binary = QUINDLE_BINARY;
#endif
    std::vector<std::string> chosen;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool known = false;
        for (const Phase& p : phases)
            known = known || a == p.name;
        if (a == "--quick")
            set.quick = true;
        else if ((a == "--simboard" || a == "--binary") && i + 1 < argc)
            (a == "--simboard" ? set.simboard : set.binary) = argv[++i];
        else if (a == "--platform" && i + 1 < argc &&
                 (std::strcmp(argv[i + 1], "offscreen") == 0 ||
                  std::strcmp(argv[i + 1], "xcb") == 0))
            only = argv[++i];
        else if (a == "--view" && i + 1 < argc &&
                 std::sscanf(argv[i + 1], "%dx%d", &set.viewwidth, &set.viewheight) == 2 &&
                 set.viewwidth > 0 && set.viewheight > 0)
            ++i;
        else if (a == "--help")
            return usage(0);
        else if (known)
            chosen.push_back(a);
        else
            return usage(2);
    }
    if (set.quick) {
        set.rounds = 100;
        set.cpuseconds = 1;
        set.floodseconds = 1;
        set.startups = 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    set.self = self;

    std::printf("bench_e2e%s: %ld CPUs online, load average %s at start\n",
                set.quick ? " --quick" : "", ::sysconf(_SC_NPROCESSORS_ONLN),
                loadaverage().c_str());
    std::vector<std::string> platforms;
    if (only != "xcb")
        platforms.push_back("offscreen");
    std::optional<XDisplay> display;
    if (only != "offscreen") {
        display.emplace();
        if (display->available())
            platforms.push_back("xcb");
        std::printf("X: %s%s\n", display->description().c_str(),
                    display->available() ? "" : "; the figures are the offscreen ones only");
        if (!display->available() && only == "xcb")
            return 1;
    }
    std::printf("Columns: offscreen is the program's own cost, X (xcb) adds painting through the "
                "display server; X/offs. is their ratio.\n");
    std::fflush(stdout);

    bool ok = true;
    for (const Phase& phase : phases) {
        bool wanted = chosen.empty();
        for (const std::string& c : chosen)
            wanted = wanted || c == phase.name;
        if (!wanted)
            continue;
        // The platforms alternate phase by phase, so both columns see the same load.
        std::map<std::string, Figures> runs;
        for (const std::string& platform : platforms) {
            set.platform = platform;
            Figures figures;
            const bool done = phase.run(set, figures);
            if (!done)
                std::fprintf(stderr, "%s on %s: failed\n", phase.name, platform.c_str());
            ok = ok && done;
            runs[platform] = figures;
        }
        printtable(phase, platforms, runs);
        std::fflush(stdout);
    }
    std::printf("load average %s at the end\n", loadaverage().c_str());
    return ok ? 0 : 1;
}
