// Reading a reference from a CSV file: Quindle's frame export or any file with time_s and volts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "reference.h"

namespace quindle {

// Why a file gives no reference; the text names the file and, where there is one, the line.
struct ReferenceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reference from CSV text: lines starting with '#' and empty lines are skipped, the first
// other line names the columns and must name "time_s" and "volts", and each line after it gives
// one point, its fields separated by commas with a point as the decimal separator. The times
// must increase, and there must be at least two points. Quindle's own frame export is such a
// file. filename is for the messages only; the reference is named name.
Reference referencefromcsv(std::string_view text, const std::string& filename, std::string name);

// The same from a file, named by its file name without the folder and the ".csv" suffix.
// Anything but a regular file is refused before it is opened, so that a pipe or a device
// cannot stall the reader.
Reference readreferencefile(const std::string& path);

} // namespace quindle
