// The text writer writes what dump(-1, ' ', false, replace) writes, over the bytes that
// need escapes, invalid UTF-8, every kind of number and nesting; its escaped copy is the
// inside of the JSON string of the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_text_write.hpp"

namespace vesk_core::helpers {
namespace {

std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::vector<Json> cases() {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    const std::vector<std::string> texts = {
        "", "plain", controls, "\x7f", "\"quoted\" \\ / slash", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "\x80", "a\xc3", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5", "ok\xffok\xfe",
        "\xe2\x82", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", std::string("nul\0in", 6)};
    std::vector<Json> out;
    // Longer texts with one byte of each kind at every place of the first three blocks of
    // sixteen and words of eight, which are read whole where they are plain, and texts
    // dense with escapes, several to a block and across block edges.
    std::vector<std::string> long_texts;
    for (const std::string odd : {"\"", "\\", "\n", "\x1f", "\x7f", "\xc3\xa9", "\xff", "\xe2\x82", "\"\\\""}) {
        for (std::size_t at = 0; at <= 44; ++at) {
            std::string text(52, 'a');
            text.replace(at, odd.size(), odd);
            long_texts.push_back(std::move(text));
        }
    }
    long_texts.emplace_back(70, '"');
    std::string dense;
    for (int i = 0; i < 90; ++i) dense += i % 3 == 0 ? '\\' : i % 5 == 0 ? '\t' : i % 7 == 0 ? '"' : 'x';
    long_texts.push_back(dense);
    // Past 255 blocks, where the escape's per-lane counts are summed and started again.
    std::string counted;
    for (int i = 0; i < 5000; ++i) counted += i % 3 == 0 ? '"' : i % 11 == 0 ? '\\' : 'y';
    long_texts.push_back(counted);
    Json keyed = Json::object();
    for (const auto& text : long_texts) out.emplace_back(text);
    for (const auto& text : texts) {
        out.emplace_back(text);
        keyed[text] = text;
    }
    out.push_back(keyed);
    for (const double number : {0.0, -0.0, 0.1, 1.0, -1.5e-300, 1e300, 123456789.125, std::nan(""), double(INFINITY)}) {
        out.emplace_back(number);
    }
    out.emplace_back(std::numeric_limits<std::int64_t>::min());
    out.emplace_back(std::numeric_limits<std::int64_t>::max());
    out.emplace_back(std::numeric_limits<std::uint64_t>::max());
    out.emplace_back(0);
    out.emplace_back(-7);
    out.emplace_back(true);
    out.emplace_back(false);
    out.emplace_back(nullptr);
    out.push_back(Json::object());
    out.push_back(Json::array());
    out.push_back(Json::binary({1, 2, 3}, 7));
    out.push_back(Json::parse(R"({"data":[{"id":"I_1","labels":[],"meta":{}},{"n":[1,[2,[3,{}]]]}],"x":null})"));
    return out;
}

TEST(JsonTextWrite, WritesWhatDumpWrites) {
    for (const auto& value : cases()) {
        EXPECT_EQ(json_text(value), dumped(value)) << dumped(value);
        std::string appended = "prefix";
        append_json_text(appended, value);
        EXPECT_EQ(appended, "prefix" + dumped(value));
        if (value.is_string()) {
            std::string string_text = "prefix";
            append_json_string(string_text, value.get_ref<const std::string&>());
            EXPECT_EQ(string_text, "prefix" + dumped(value));
        }
    }
}

TEST(JsonTextWrite, EscapedCopyIsTheInsideOfTheTextAsAJsonString) {
    for (const auto& value : cases()) {
        const std::string text = json_text(value);
        const std::string quoted = dumped(Json(text));
        std::string escaped;
        append_json_text_escaped(escaped, text);
        EXPECT_EQ(escaped, quoted.substr(1, quoted.size() - 2)) << text;
    }
}

TEST(JsonTextWrite, StringSizeIsTheLengthOfTheStringWrittenForValidText) {
    for (const auto& value : cases()) {
        if (!value.is_string()) continue;
        const std::string& text = value.get_ref<const std::string&>();
        if (!is_valid_utf8(text)) continue;
        std::string written;
        append_json_string(written, text);
        EXPECT_EQ(json_string_size(text), written.size()) << written;
    }
}

// The check of a writer that writes checked texts without checking them again is the
// decoder's own: every one- and two-byte text, and the edges of the three- and four-byte
// forms (overlong, surrogate, past U+10FFFF, cut short) at every place of a word and a block.
TEST(JsonTextWrite, Utf8CheckIsTheDecodersAndCheckedTextsAreWrittenAsDumpWrites) {
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (const int lead : {0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5}) {
        for (int second = 0x70; second < 0xD0; ++second) {
            for (const int rest : {0x7F, 0x80, 0xBF, 0xC0}) {
                std::string text = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(rest)};
                texts.push_back(text);
                texts.push_back(text + static_cast<char>(rest));
            }
        }
    }
    for (const std::string odd :
         {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc3", "\xf4\x90\x80\x80"}) {
        for (std::size_t at = 0; at <= 36; ++at) {
            std::string text(40, 'a');
            text.replace(at, odd.size(), odd);
            texts.push_back(std::move(text));
        }
    }
    for (const std::string& text : texts) {
        bool decodes = true;
        try {
            (void)Json(text).dump();
        } catch (const Json::type_error&) {
            decodes = false;
        }
        ASSERT_EQ(is_json_utf8(text), decodes) << dumped(Json(text));
        EXPECT_EQ(is_valid_utf8(text), decodes);
        if (!decodes) continue;
        std::string written = "prefix";
        append_json_utf8_string(written, text);
        EXPECT_EQ(written, "prefix" + dumped(Json(text)));
    }
}

}  // namespace
}  // namespace vesk_core::helpers
