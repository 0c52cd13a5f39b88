// The command line of quindle-simboard.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "testsignal.h"

namespace quindle::simboard {

struct Options {
    std::string link; // symlink to the slave device, none when empty
    std::uint8_t trigger = 127;
    SignalSettings signal;
    bool flood = false; // no line pacing and no capture time
    std::string replay; // recorded stream to send instead of playing the board
    bool loop = false;
    bool fast = false;  // with replay: --flood, the recorded times not kept
    std::string record; // file that gets every byte sent
    long frames = 0;    // stop after this many frames; 0 runs on
    double noise = 0.0; // probability of noise before an idle report
    std::uint32_t seed = 1;
    long untilpid = 0; // stop when this process has ended; 0 watches none
    std::string log;   // event log, none when empty
    bool verbose = false;
    bool help = false;
};

// The options, or the message for a bad command line.
std::variant<Options, std::string> parseoptions(const std::vector<std::string>& args);

std::string usage();

} // namespace quindle::simboard
