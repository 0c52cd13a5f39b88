// Writes the fuzz target's seed inputs, one file each, into the folder given as argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const quindlefuzz::Seed& seed : quindlefuzz::seeds()) {
        std::ofstream out(folder / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  std::streamsize(seed.bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << (folder / seed.name) << "\n";
            return 1;
        }
    }
    return 0;
}
