// Replays the fuzz target's seeds and corpus through the harness in the plain test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "harness.h"
#include "recordingcheck.h"
#include "seeds.h"

namespace {

using quindlefuzz::RunStats;

std::vector<std::uint8_t> readfile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunStats run(const std::vector<std::uint8_t>& bytes) {
    return quindlefuzz::runinput(bytes.data(), bytes.size());
}

void expectstats(const RunStats& got, const RunStats& want) {
    EXPECT_EQ(got.chunks, want.chunks);
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.idlereports, want.idlereports);
}

TEST(FuzzSeeds, EachSeedPassesTheChecksAndDoesWhatItIsBuiltFor) {
    for (const quindlefuzz::Seed& seed : quindlefuzz::seeds()) {
        SCOPED_TRACE(seed.name);
        expectstats(run(seed.bytes), seed.expected);
    }
}

// The committed corpus is what fuzz.sh starts from: it must hold the current seeds, and every
// file in it (seeds and the inputs of faults found and fixed) must replay cleanly.
TEST(FuzzSeeds, TheCommittedCorpusHoldsTheSeedsAndReplaysCleanly) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUINDLE_FUZZ_SEEDS))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = readfile(entry.path());
    for (const quindlefuzz::Seed& seed : quindlefuzz::seeds()) {
        ASSERT_TRUE(files.count(seed.name)) << seed.name << " is missing; run quindle_fuzz_seeds";
        EXPECT_EQ(files[seed.name], seed.bytes) << seed.name << " is stale; run quindle_fuzz_seeds";
    }
    for (const quindlefuzz::RecordingSeed& seed : quindlefuzz::recordingseeds()) {
        ASSERT_TRUE(files.count(seed.name)) << seed.name << " is missing; run quindle_fuzz_seeds";
        EXPECT_EQ(files[seed.name], seed.bytes) << seed.name << " is stale; run quindle_fuzz_seeds";
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        run(bytes);
        quindlefuzz::runrecording(bytes.data(), bytes.size());
    }
}

// The reader's seeds: a recording, a raw one and one cut short read as they are built to.
TEST(FuzzSeeds, EachRecordingSeedReadsAsItIsBuiltFor) {
    for (const quindlefuzz::RecordingSeed& seed : quindlefuzz::recordingseeds()) {
        SCOPED_TRACE(seed.name);
        EXPECT_EQ(quindlefuzz::runrecording(seed.bytes.data(), seed.bytes.size()), seed.expected);
    }
}

// Every decoder seed is a raw recording of the old kind to the reader, and an error only where
// it begins as the format does.
TEST(FuzzSeeds, TheDecoderSeedsAreRawRecordings) {
    for (const quindlefuzz::Seed& seed : quindlefuzz::seeds()) {
        SCOPED_TRACE(seed.name);
        const quindlefuzz::RecordingStats stats =
            quindlefuzz::runrecording(seed.bytes.data(), seed.bytes.size());
        EXPECT_TRUE(stats.read);
        EXPECT_TRUE(stats.raw);
        EXPECT_EQ(stats.records, 1u);
    }
}

struct LayoutCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    RunStats expected;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }
};

class InputLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every byte string is a valid input: short ones read as zero-padded, and a chunk that the
// input's end cuts short is fed with what there is.
TEST_P(InputLayout, AnyByteStringIsAnInput) {
    expectstats(run(GetParam().bytes), GetParam().expected);
}

std::vector<std::uint8_t> withsettings(std::vector<std::uint8_t> rest) {
    std::vector<std::uint8_t> b(quindlefuzz::settingssize + rest.size(), 0xFF);
    std::copy(rest.begin(), rest.end(), b.begin() + quindlefuzz::settingssize);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputLayout,
    ::testing::Values(
        LayoutCase{"empty", {}, {0, 0, 0}},
        LayoutCase{"part of the settings", {3, 6, 9}, {0, 0, 0}},
        LayoutCase{"a word and no bytes", withsettings({0xFF, 0xFF}), {0, 0, 0}},
        LayoutCase{"half a word", withsettings({0x00}), {0, 0, 0}},
        LayoutCase{"a 2048-byte chunk cut to 2", withsettings({0xFF, 0x07, 'I', 0x7F}), {1, 0, 1}},
        LayoutCase{"a level in the chunk after its letter",
                   withsettings({0x00, 0x00, 'I', 0x01, 0x00, 'P', 'I'}),
                   {2, 0, 1}},
        LayoutCase{"new settings cut short", withsettings({0x00, 0x80, 1, 2, 3}), {0, 0, 0}},
        LayoutCase{"zero-size calls first", withsettings({0x01, 0x40, 'I', 0x00}), {1, 0, 1}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
