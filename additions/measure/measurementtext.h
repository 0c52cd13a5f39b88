// The readings of the Measurements window as lines of text, each a name and a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framerecord.h"
#include "measurements.h"

namespace quindle {

struct Reading {
    std::string name;
    std::string value;
    friend bool operator==(const Reading&, const Reading&) = default;
};

// Every reading of the frame in the order the window lists them, with the cursors of the
// window, formatted with the decimal separator given. Without a frame (nullptr) every value
// is novalue.
std::vector<Reading> readings(const FrameRecord* frame, const Cursors& cursors,
                              std::string_view decimalseparator);

// The readings as text, one "name<TAB>value" line each, for the clipboard and the window.
std::string readingstext(const std::vector<Reading>& lines);

} // namespace quindle
