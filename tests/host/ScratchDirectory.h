// A folder for a suite's scratch files: unique per process, so that suites of several
// build trees can run at once, and removed when the suite ends.
#ifndef WENLOX_TESTS_HOST_SCRATCHDIRECTORY_H
#define WENLOX_TESTS_HOST_SCRATCHDIRECTORY_H

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

// The folder's path, without a trailing separator.
inline std::string scratchDirectory() {
    struct Directory {
        std::string path =
            ::testing::TempDir() + "wenlox-host-test-" + std::to_string(std::random_device{}());
        Directory() { std::filesystem::create_directories(path); }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory directory;
    return directory.path;
}

#endif
