#pragma once
// The fuzz targets: each takes one input of any bytes and stops the process (fuzz_check.hpp)
// when what it holds against the input fails. libFuzzer runs one target per program
// (libfuzzer_entry.cpp); the test build replays every target's corpus through the same
// functions (replay_main.cpp), so both run the same code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk_fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

// The HTTP request parser fed a stream whole, byte by byte and in pieces of varied sizes:
// the same requests, ending at the same bytes, and the same refusal.
int request_parser(const std::uint8_t* data, std::size_t size);
// The multipart form parser: a form it reads, written again, reads as the same form.
int multipart_form(const std::uint8_t* data, std::size_t size);
// The outside-answer reader against Json::parse: the same tree, or both refuse.
int json_text(const std::uint8_t* data, std::size_t size);
// The GitHub records read from an answer's tape against the same answer read as a tree:
// the same records, or both refuse.
int github_records(const std::uint8_t* data, std::size_t size);
// The SQL statement parser in both dialects: the bind names it finds are placeholders of
// the text, and the text around them is the text as written.
int sql_statement(const std::uint8_t* data, std::size_t size);

struct NamedTarget {
    std::string_view name;
    Target run;
};

// The name of each target is also its corpus folder's (corpus/<name>/).
inline constexpr std::array<NamedTarget, 5> kTargets = {{
    {"request_parser", request_parser},
    {"multipart_form", multipart_form},
    {"json_text", json_text},
    {"github_records", github_records},
    {"sql_statement", sql_statement},
}};

constexpr Target target_named(std::string_view name) {
    for (const auto& target : kTargets) {
        if (target.name == name) return target.run;
    }
    return nullptr;
}

}  // namespace vesk_fuzz
