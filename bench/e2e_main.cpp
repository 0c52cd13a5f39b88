// Prints end-to-end figures of Quindle against a board on a pseudo-terminal: the idle reply's
// round trip, CPU time silent and at the line rate, frames per second in flood, status letters
// with the pointer on and off the window, start-up time and resident memory, and the flood and
// the line rate with the scope view open, alone and with averaging, persistence and the
// Measurements window on, and the round trip through ser2net. Every phase runs on the offscreen
// platform (the program's own cost) and, where an X display is available or Xvfb can be started,
// on the xcb platform (what a user's desktop costs); the two columns and their ratio are printed
// side by side. The program side runs in a child process. Beside them stands the floor where it
// means something: the same traffic read, decoded and answered by bench_floor, which draws nothing.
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
    bool floor; // also run on the floor, for the figures it has beside the program's
};

constexpr Phase phases[] = {
    {"roundtrip", "Round trip, idle report written -> two-byte reply read", roundtrip, true},
    {"cpu", "CPU time of the program side (getrusage in the program, whole process)", cputime,
     true},
    {"flood",
     "Flood: frames (\"P\", \"T\", \"R\", 240 samples, \"F\") as fast as the pty takes them", flood,
     false},
    {"letters", "Status letters at full speed, the mouse pointer off and on the window", letters,
     false},
    {"startup", "Start-up and resident memory", startup, false},
    {"view", "The scope view open and following, beside the same runs with it closed", scopeview,
     true},
    {"history",
     "Frames over time: the scope view alone, then with the mean of 64, its envelope, fading "
     "persistence and the Measurements window on",
     history, true},
    {"network",
     "Round trip through ser2net on loopback (raw and telnet(rfc2217), chardelay: false) beside "
     "a direct pty, and the server away and back",
     network, false},
    {"beside",
     "The floor and the window at the same time on lines of their own, the same 16 ms bursts "
     "to both, 5 rounds (1 with --quick)",
     beside, false},
};

std::string value(const std::optional<double>& v, int decimals) {
    if (!v)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return text;
}

// A figure's place in the table: a heading row by its name, a sub-row (its name starts with a
// space, such as "  context switches") by its name under the heading above it.
using RowKey = std::pair<std::string, std::string>;

std::map<RowKey, double> keyed(const Figures& run, std::vector<std::pair<RowKey, Figure>>* rows) {
    std::map<RowKey, double> values;
    std::string heading;
    for (const Figure& f : run) {
        const bool sub = !f.name.empty() && f.name.front() == ' ';
        if (!sub)
            heading = f.name;
        const RowKey key{heading, sub ? f.name : std::string()};
        values[key] = f.value;
        if (!rows)
            continue;
        // A row the runs before did not have goes after the last row of its heading.
        auto at = rows->end();
        bool have = false;
        for (auto r = rows->begin(); r != rows->end(); ++r) {
            have = have || r->first == key;
            if (r->first.first == heading)
                at = r + 1;
        }
        if (!have)
            rows->insert(at, {key, f});
    }
    return values;
}

// One row per figure: the floor's, the value on each platform, X / offscreen, and each
// platform's over the floor's where the floor has that figure.
void printtable(const Phase& phase, const std::vector<std::string>& platforms,
                const std::map<std::string, Figures>& runs) {
    std::printf("%s\n", phase.title);
    std::vector<std::pair<RowKey, Figure>> rows;
    std::map<std::string, std::map<RowKey, double>> values;
    for (const std::string& p : platforms)
        if (const auto r = runs.find(p); r != runs.end())
            values[p] = keyed(r->second, &rows);
    const auto fl = runs.find(Settings::FloorPlatform);
    const bool floor = fl != runs.end();
    if (floor)
        values[Settings::FloorPlatform] = keyed(fl->second, &rows);
    const auto get = [&](const std::string& p, const RowKey& key) -> std::optional<double> {
        const auto v = values.find(p);
        if (v == values.end())
            return std::nullopt;
        const auto k = v->second.find(key);
        return k == v->second.end() ? std::nullopt : std::optional<double>(k->second);
    };
    const auto ratio = [](std::optional<double> a, std::optional<double> b) {
        return a && b && *b != 0 ? std::optional<double>(*a / *b) : std::nullopt;
    };
    const auto shortname = [](const std::string& p) {
        return p == "xcb" ? std::string("X") : std::string("offs.");
    };
    std::printf("  %-58s", "");
    if (floor)
        std::printf(" %9s", "floor");
    for (const std::string& p : platforms)
        std::printf(" %10s", p == "xcb" ? "X (xcb)" : p.c_str());
    if (platforms.size() == 2)
        std::printf(" %8s", "X/offs.");
    if (floor)
        for (const std::string& p : platforms)
            std::printf(" %8s", (shortname(p) + "/fl.").c_str());
    std::printf("  unit, target\n");
    for (const auto& [key, row] : rows) {
        std::printf("  %-58s", row.name.c_str());
        if (floor)
            std::printf(" %9s", value(get(Settings::FloorPlatform, key), row.decimals).c_str());
        for (const std::string& p : platforms)
            std::printf(" %10s", value(get(p, key), row.decimals).c_str());
        if (platforms.size() == 2)
            std::printf(" %8s",
                        value(ratio(get(platforms[1], key), get(platforms[0], key)), 2).c_str());
        if (floor)
            for (const std::string& p : platforms)
                std::printf(
                    " %8s",
                    value(ratio(get(p, key), get(Settings::FloorPlatform, key)), 2).c_str());
        std::printf("  %s%s%s\n", row.unit.c_str(),
                    row.target.empty() || row.unit.empty() ? "" : ", ", row.target.c_str());
    }
}

int usage(int rc) {
    std::fprintf(
        rc == 0 ? stdout : stderr,
        "Usage: bench_e2e [--quick] [--platform offscreen|xcb] [--view WxH] [--simboard PATH] "
        "[--binary PATH] [--floor PATH] [roundtrip] [cpu] [flood] [letters] [startup] [view] "
        "[history] [network] [beside]\n"
        "Prints end-to-end figures of Quindle against a board on a pseudo-terminal, on\n"
        "the offscreen platform and on X (DISPLAY, or an Xvfb started for the run);\n"
        "without a phase named, runs them all. --quick runs each for a moment only.\n"
        "--view sets the scope view's size in the view and history phases (1280x720).\n"
        "The floor (bench_floor, or --floor PATH: reads, decodes and answers, draws nothing)\n"
        "runs on the same traffic in the round trip, CPU, view and history phases, and at\n"
        "the same time as the window, on a line of its own, in the beside phase.\n");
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
#ifdef QUINDLE_FLOOR
    set.floor = QUINDLE_FLOOR;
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
        else if ((a == "--simboard" || a == "--binary" || a == "--floor") && i + 1 < argc)
            (a == "--simboard" ? set.simboard
             : a == "--binary" ? set.binary
                               : set.floor) = argv[++i];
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
    const bool floor = !set.floor.empty() && ::access(set.floor.c_str(), X_OK) == 0;
    if (floor)
        std::printf("Floor: %s, on the same traffic before the platforms\n", set.floor.c_str());
    else
        std::printf("No floor program at '%s': its column is left out\n", set.floor.c_str());
    std::printf("Columns: floor reads, decodes and answers and draws nothing; offscreen is the "
                "program's own cost, X (xcb) adds painting through the display server; X/offs. "
                "is their ratio, offs./fl. and X/fl. each over the floor.\n");
    std::fflush(stdout);

    bool ok = true;
    for (const Phase& phase : phases) {
        bool wanted = chosen.empty();
        for (const std::string& c : chosen)
            wanted = wanted || c == phase.name;
        if (!wanted)
            continue;
        // The platforms alternate phase by phase, so both columns see the same load; the floor
        // runs first, on the same traffic.
        std::map<std::string, Figures> runs;
        std::vector<std::string> order = platforms;
        if (floor && phase.floor)
            order.insert(order.begin(), Settings::FloorPlatform);
        for (const std::string& platform : order) {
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
