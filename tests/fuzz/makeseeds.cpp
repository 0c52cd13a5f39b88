// Writes the fuzz target's seed inputs, one file each, into the folder given as argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "recordingcheck.h"
#include "seeds.h"

// Returns 2 on a wrong argument count and 1 at the first seed that fails, leaving the files
// already written in place. Both seed lists go into the same folder, so a name used in both would
// leave just the later file.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Binary mode keeps newline bytes unchanged on every platform, and an existing file is
        // overwritten.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            std::cerr << "cannot write " << (folder / name) << "\n";
        return bool(out);
    };
    for (const quindlefuzz::Seed& seed : quindlefuzz::seeds())
        if (!write(seed.name, seed.bytes))
            return 1;
    for (const quindlefuzz::RecordingSeed& seed : quindlefuzz::recordingseeds())
        if (!write(seed.name, seed.bytes))
            return 1;
    return 0;
}
