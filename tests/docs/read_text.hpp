#pragma once
// The whole text of a file of the source tree, for the checks that hold the docs to the code.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk_test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vesk_test
