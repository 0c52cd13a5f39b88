// The fuzz target's check of the session recording's reader: any bytes, read without a fault,
// and what is read written back is the file up to its last whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quindlefuzz {

// What reading one input gave.
struct RecordingStats {
    bool read = false; // false: an error
    bool raw = false;
    std::size_t records = 0;
    bool cut = false; // a record cut short at the end
    bool operator==(const RecordingStats&) const = default;
};

// Reads the input as a recording file and checks what came of it; a broken invariant prints
// what broke and aborts.
RecordingStats runrecording(const std::uint8_t* data, std::size_t size);

// Seed files of the reader: a recording, a raw one and one cut short, each with what reading it
// must give.
struct RecordingSeed {
    std::string name;
    std::vector<std::uint8_t> bytes;
    RecordingStats expected;
};
std::vector<RecordingSeed> recordingseeds();

} // namespace quindlefuzz
