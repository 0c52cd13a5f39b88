// libFuzzer entry: every input runs through the harness on a fresh window, and is read as a
// session recording.
#include <cstddef>
#include <cstdint>

#include "harness.h"
#include "recordingcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quindlefuzz::runinput(data, size);
    quindlefuzz::runrecording(data, size);
    return 0;
}
