// Replays every file of a harness's committed corpus through the harness, so
// that inputs which once failed stay checked in every build, fuzzer or not.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(WENLOX_CORPUS_DIR))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CorpusReplay, EveryCommittedInputPassesTheHarness) {
    const auto files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus in " << WENLOX_CORPUS_DIR;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> input = contentsOf(file);
        // A harness aborts on a broken invariant; returning is the pass.
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(input.data(), input.size()));
    }
}

TEST(CorpusReplay, EmptyInputPassesTheHarness) { EXPECT_EQ(0, LLVMFuzzerTestOneInput(nullptr, 0)); }
