// The program's side of the end-to-end benchmarks: the real window and serial driver in a process
// of their own, driven and queried over two pipes by the board's side.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quindle::bench {

// Monotonic clock in nanoseconds; comparable between processes of this machine.
std::int64_t monotonicns();

// Frames the window has drawn, in memory shared with the board's side, so that counting them
// costs the program nothing but an increment.
struct SharedCounters {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> bytes{0}; // bytes handed to the decoder
    // Frames the host's history took, after each frame drawn: every frame drawn must enter it.
    std::atomic<std::uint64_t> historyadded{0};
};

// The program's answer to a status request.
struct Status {
    std::uint64_t frames = 0;    // Timer calls so far
    double cpums = 0;            // user + system time of the whole process
    std::int64_t switches = 0;   // voluntary + involuntary context switches: about its wake-ups
    std::int64_t rsskb = 0;      // VmRSS
    std::int64_t hwmkb = 0;      // VmHWM, the peak resident size
    std::int64_t viewpaints = 0; // paints of the scope view's picture, 0 with the view closed
    std::int64_t reads = 0;      // reads of the port: counted by the floor, 0 from the program
};

// Sent once when the window is up (and the link open if asked for): monotonic time stamps.
struct Ready {
    std::int32_t ok = 0;        // 1 when everything asked for came up
    std::int64_t startns = 0;   // entry into the program side
    std::int64_t appns = 0;     // QApplication constructed
    std::int64_t formns = 0;    // TForm1 constructed
    std::int64_t exposens = 0;  // first expose of the window handled
    std::int64_t paintedns = 0; // first paint of the whole window done
    std::int64_t openns = 0;    // link open and the reset box closed (0 without a link)
    Status status;
};

// Commands, one byte each, from the board's side.
constexpr char StatusCommand = 's';
constexpr char QuitCommand = 'q';
// The mouse pointer onto the middle of the window, or off it to the screen's corner; each is
// answered with a Status once the window has had time to see the pointer come or go.
constexpr char PointerOnCommand = 'p';
constexpr char PointerOffCommand = 'o';

struct ProgramSideOptions {
    bool openlink = false; // open the port and close the reset box
    // The name typed into the port box before the open (a network name, say); COM2 when empty.
    std::string portname;
    int commandfd = -1;                 // commands come in here
    int replyfd = -1;                   // Ready, then one Status per StatusCommand
    SharedCounters* shared = nullptr;   // may be null: frames then only in Status
    std::string platform = "offscreen"; // the Qt platform plug-in: offscreen or xcb
    // The scope view opened from its menu entry at this size once the link is open; closed
    // while either is 0.
    int viewwidth = 0, viewheight = 0;
    // With the view open, everything over time turned on as a user does: the mean of 64 frames
    // with its envelope and fading persistence of 1 s from the view's display menu, and the
    // Measurements window (statistics and trend) from the screen's menu.
    bool everything = false;
};

// Builds QApplication and the window on the platform of the options, reports Ready, serves commands
// until QuitCommand or the end of the command pipe; the exit status.
int runprogramside(int argc, char** argv, const ProgramSideOptions& options);

// The serial driver alone on a QCoreApplication with a handler that only counts: what reading
// the line costs without the window. Opens COM2 and serves the same commands; the frames of
// its Status count the bytes delivered, and Ready has only ok and status.
int rundriverside(int argc, char** argv, const ProgramSideOptions& options);

} // namespace quindle::bench
