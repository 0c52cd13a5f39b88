// The seed inputs of the fuzz target, with what each one must make the window do.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace quindlefuzz {

struct Seed {
    std::string name; // file name in the seed corpus
    std::vector<std::uint8_t> bytes;
    RunStats expected;
};

// Streams a board sends, in whole chunks, cut into small ones, with noise, letter codes as
// data, settings changed between chunks and frames cut short.
std::vector<Seed> seeds();

} // namespace quindlefuzz
