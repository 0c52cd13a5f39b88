// The readings of the Measurements window as lines of text, each a name and a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measurements.h"
#include "reference.h"
#include "statistics.h"
#include "trace.h"

namespace quindle {

struct Reading {
    std::string name;
    std::string value;
    friend bool operator==(const Reading&, const Reading&) = default;
};

// Every reading of the trace in the order the window lists them, with the cursors of the
// window, formatted with the decimal separator given. The frame line names the trace's frame
// (the last one averaged). Without a trace (nullptr) every value is novalue.
std::vector<Reading> readings(const Trace* trace, const Cursors& cursors,
                              std::string_view decimalseparator);

// The two readings of a trace against a reference, after the others while a reference is
// shown: "\u0394V RMS (name)" and "Max |\u0394V| (name)" in volts, the difference of the trace's
// volts from the reference's over their common times; novalue without a trace or where the
// two do not overlap.
std::vector<Reading> referencereadings(const Trace* trace, const Reference& reference,
                                       std::string_view decimalseparator);

// The readings as text, one "name<TAB>value" line each, for the clipboard and the window.
std::string readingstext(const std::vector<Reading>& lines);

// The statistics of one reading as TAB-separated fields, each labelled, in the reading's own
// style: "n 3", "min 1.000 V", "max 1.200 V", "mean 1.100 V", "\u03c3 81.65 mV".
std::string statisticsfields(const RunningStatistic& s, Quantity q,
                             std::string_view decimalseparator);

// The readings as text with the statistics after the value of every numeric reading; the
// "name<TAB>value" beginning of each line is that of readingstext. Before any frame has been
// counted the text is readingstext's.
std::string readingstext(const std::vector<Reading>& lines, const ReadingStatistics& statistics,
                         std::string_view decimalseparator);

} // namespace quindle
