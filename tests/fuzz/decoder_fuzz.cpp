// libFuzzer entry: every input runs through the harness on a fresh window.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quindlefuzz::runinput(data, size);
    return 0;
}
