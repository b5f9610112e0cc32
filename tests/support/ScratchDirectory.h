// Scratch folders for tests' files, removed with everything in them, and the
// reading and writing of whole files there.
#ifndef WENLOX_TESTS_SUPPORT_SCRATCHDIRECTORY_H
#define WENLOX_TESTS_SUPPORT_SCRATCHDIRECTORY_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace wenlox::test {

// A fresh folder for one test, named after it; removed when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::random_device random;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("wenlox-" + std::string(test ? test->name() : "test") + "-" +
                std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

// One folder for the whole suite: unique per process, so that suites of
// several build trees can run at once, and removed when the suite ends. Its
// path, without a trailing separator.
inline std::string scratchDirectory() {
    struct Directory {
        std::string path =
            ::testing::TempDir() + "wenlox-test-" + std::to_string(std::random_device{}());
        Directory() { std::filesystem::create_directories(path); }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory directory;
    return directory.path;
}

inline std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace wenlox::test

#endif
