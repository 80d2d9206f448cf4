#pragma once
// How a fuzz target reports what it found: the two readings it compares, and an abort,
// which libFuzzer keeps as a crash (its input saved as an artefact) and which fails the
// corpus replay of the test build.
#include <string>
#include <string_view>

namespace vesk_fuzz {

[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// Bytes in double quotes, every byte outside printable ASCII (and the quote and backslash)
// as \xNN: what a report shows of an input.
std::string shown(std::string_view bytes);

}  // namespace vesk_fuzz
