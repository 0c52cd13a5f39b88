// The board's side of the end-to-end benchmarks: settings, the figures each phase records,
// helpers and the frames the board writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "e2e_programside.h"

namespace quindle::bench {

constexpr std::int64_t msns = 1000000;

struct Settings {
    bool quick = false;
    int rounds = 1000;                      // idle reports per round-trip run
    int cpuseconds = 10;                    // each CPU phase
    int floodseconds = 10;                  // the measured part of the flood
    int startups = 20;                      // fresh processes per start-up figure
    std::string simboard;                   // the simulated board, for the paced phase
    std::string binary;                     // the real program, for its start-up time
    std::string self;                       // this program, exec'd for the start-up figure
    std::string floor;                      // bench_floor, run beside the program; may be empty
    std::string platform = "offscreen";     // the Qt platform of the program side in this run
    int viewwidth = 1280, viewheight = 720; // the scope view's size in the phase that opens it
    // The run of a phase on the floor instead of the program: platform "floor".
    bool floorrun() const { return platform == FloorPlatform; }
    static constexpr const char* FloorPlatform = "floor";
};

// One figure of a phase, as its row in the table of both platforms.
struct Figure {
    std::string name;
    double value = 0;
    int decimals = 1;
    std::string unit;   // printed after the values
    std::string target; // the figure wanted, as text; may be empty
};
using Figures = std::vector<Figure>;

// The phases: each runs once per platform and adds its figures; false when it broke. Those that
// mean something for the floor run once more on it (Settings::floorrun) and add the figures
// they can under the same names, so that each stands beside the program's.
bool roundtrip(const Settings& set, Figures& out);
bool cputime(const Settings& set, Figures& out);
bool flood(const Settings& set, Figures& out);
bool letters(const Settings& set, Figures& out);
bool startup(const Settings& set, Figures& out);
bool scopeview(const Settings& set, Figures& out);
bool history(const Settings& set, Figures& out);
bool network(const Settings& set, Figures& out);
bool beside(const Settings& set, Figures& out);

// Idle reports written on the master, each with a level, and the window's two-byte reply read
// back (20 more first, not counted): the round trips in microseconds. gapms pauses after each
// reply. False when a reply did not come or was not the start settings'.
bool idleroundtrips(int master, int rounds, int gapms, std::vector<double>& us);

// The X display of the runs on the xcb platform: the one DISPLAY names when it is set, otherwise
// an Xvfb started here, when one is installed, for as long as this object lives.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool available() const { return available_; }
    // Which display, or why there is none.
    const std::string& description() const { return description_; }

private:
    pid_t xvfb_ = -1;
    bool available_ = false;
    std::string description_;
};

double ms(std::int64_t ns);
void sleepms(int n);
double percentile(std::vector<double> v, double p);
std::string loadaverage();
// User + system time of another process from /proc, in milliseconds (clock-tick resolution).
double proccpums(pid_t pid);
// Reads exactly size bytes within the time; false on time-out or end.
bool readexact(int fd, void* data, std::size_t size, int timeoutms);
// Waits for a child to end; its exit status, or -1 when it had to be killed.
int reap(pid_t pid, int timeoutms);
// Descriptors of the board's side that a forked program side closes first.
std::set<int>& boardfds();

// The bytes of one frame as the board sends it; the phase makes each frame's trace different.
std::vector<std::uint8_t> framebytes(double phase);
constexpr std::size_t FrameSize = 244;
// Distinct frames back to back, to be written round and round.
std::vector<std::uint8_t> framestream();
// Frames of one trace that the trigger holds in place, each sample moved by the board's noise
// of a level at most, back to back.
std::vector<std::uint8_t> steadystream();
// Writes the bytes round and round for the time at the pace of a 19200 baud 8N1 line, 1920
// bytes a second, in bursts every burstms (the simulated board's is 2 ms); between them the
// board sleeps. Without bytes, framestream()'s.
bool pacedwrite(int fd, int ms, int burstms, const std::vector<std::uint8_t>& bytes);
bool pacedwrite(int fd, int ms, int burstms);
// The same to several lines at once, each burst to each line in turn.
bool pacedwrite(const std::vector<int>& fds, int ms, int burstms,
                const std::vector<std::uint8_t>& bytes);
// Writes bytes round and round as fast as the pty takes them until the time is up or stopwhen;
// counts what was written. False on a write error.
bool floodwrite(int fd, const std::vector<std::uint8_t>& bytes, std::int64_t ns,
                std::uint64_t& written, std::size_t& at, bool (*stopwhen)(void*) = nullptr,
                void* context = nullptr);

} // namespace quindle::bench
