#pragma once
// A folder under the system's temporary directory, removed with everything in it
// (kept when VESK_TEST_KEEP_TEMP is set, to read a failed run's logs).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/random.hpp"

namespace vesk_test {

class TempDir {
public:
    TempDir()
        : path_(std::filesystem::temp_directory_path() /
                ("vesk-test-" + vesk_core::crypto::hex_encode(vesk_core::crypto::random_bytes(8)))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        if (!std::getenv("VESK_TEST_KEEP_TEMP")) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace vesk_test
