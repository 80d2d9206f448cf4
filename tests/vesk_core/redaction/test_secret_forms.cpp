// A secret is hidden in every form a service may write it in (escaped, encoded once or more,
// inside a longer base64 text, or any dozen characters of it), the span it was written in
// going as a whole and the words around it staying; a text holding no secret is left alone.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/redaction/call_secrets.hpp"
#include "vesk_core/redaction/decoded_text.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/redaction/log_line.hpp"

namespace secret_forms_test {
namespace {

using vesk_core::redaction::CallSecrets;
using vesk_core::redaction::DecodedText;
using vesk_core::redaction::KnownSecrets;

const std::string kToken = "ghp_GhMaster*Key~0123!'()/+=";
const std::string kSpaced = "correct horse battery staple";
const std::string kNonAscii = "pässwört-ключ-秘密-😀-value";
const std::string kControl = "tab\there-and-a\nlong-tail";
const std::string kShort = "Xy7#pQ2!";

std::vector<std::uint32_t> code_points(std::string_view utf8) {
    std::vector<std::uint32_t> points;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        points.push_back(point);
        at += length;
    }
    return points;
}

std::string hex(std::uint32_t value, int digits, bool upper) {
    char out[16];
    std::snprintf(out, sizeof out, upper ? "%0*X" : "%0*x", digits, value);
    return out;
}

bool is_punctuation(std::uint32_t point) {
    return point < 0x80 && point > 0x20 && !std::isalnum(static_cast<int>(point));
}

std::string utf8_of(std::uint32_t point) {
    std::string out;
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out += {static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F))};
    } else if (point < 0x10000) {
        out += {static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                static_cast<char>(0x80 | (point & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (point >> 18)), static_cast<char>(0x80 | ((point >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((point >> 6) & 0x3F)), static_cast<char>(0x80 | (point & 0x3F))};
    }
    return out;
}

// Each character written by `write`, or as it is when `write` gives nothing.
std::string each_character(std::string_view text, const std::function<std::string(std::uint32_t)>& write) {
    std::string out;
    for (const std::uint32_t point : code_points(text)) {
        const std::string written = write(point);
        out += written.empty() ? utf8_of(point) : written;
    }
    return out;
}

// \uXXXX of the punctuation, or of every character (a pair of surrogates past U+FFFF).
std::string json_escaped(std::string_view text, bool every, bool upper) {
    return each_character(text, [&](std::uint32_t point) -> std::string {
        if (!every && !is_punctuation(point)) return "";
        if (point < 0x10000) return "\\u" + hex(point, 4, upper);
        const std::uint32_t above = point - 0x10000;
        return "\\u" + hex(0xD800 + (above >> 10), 4, upper) + "\\u" + hex(0xDC00 + (above & 0x3FF), 4, upper);
    });
}

std::string every_byte_percent(std::string_view text, bool upper) {
    std::string out;
    for (const char c : text) out += "%" + hex(static_cast<unsigned char>(c), 2, upper);
    return out;
}

std::string percent_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '%' ? std::string("%25") : std::string(1, c);
    return out;
}

// As Java's URLEncoder writes a value: "*" kept, "~" as %7E, a space as "+".
std::string url_encoder_keeping_star(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '*') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out += "%" + hex(static_cast<unsigned char>(c), 2, true);
        }
    }
    return out;
}

std::string html_named(std::string_view text) {
    static const std::map<std::uint32_t, std::string> names{
        {'!', "&excl;"}, {'\'', "&apos;"}, {'(', "&lpar;"},    {')', "&rpar;"}, {'*', "&ast;"},
        {'+', "&plus;"}, {'/', "&sol;"},   {'=', "&equals;"},  {'#', "&num;"},  {' ', "&nbsp;"},
        {'.', "&period;"}, {'\t', "&Tab;"}, {'\n', "&NewLine;"}, {'_', "&lowbar;"}};
    return each_character(text, [](std::uint32_t point) -> std::string {
        const auto name = names.find(point);
        return name == names.end() ? "" : name->second;
    });
}

std::string replaced_spaces(std::string text, char with) {
    for (char& c : text) {
        if (c == ' ') c = with;
    }
    return text;
}

struct Form {
    std::string name;
    std::string text;
};

// The forms a service may write `secret` in, each hidden whole wherever it stands.
std::vector<Form> forms_of(const std::string& secret) {
    std::string json = vesk_core::Json(secret).dump();
    std::vector<Form> forms{
        {"as sent", secret},
        {"JSON", json.substr(1, json.size() - 2)},
        {"\\u00XX of punctuation, upper hex", json_escaped(secret, false, true)},
        {"\\u00xx of punctuation, lower hex", json_escaped(secret, false, false)},
        {"\\u of every character", json_escaped(secret, true, false)},
        {"\\U of every character, upper hex", json_escaped(secret, true, true)},
        {"every byte %XX", every_byte_percent(secret, true)},
        {"every byte %xx", every_byte_percent(secret, false)},
        {"percent-encoded twice", every_byte_percent(every_byte_percent(secret, true), true)},
        // An encoder given an encoded text escapes its "%" (%2541).
        {"percent-encoded thrice", percent_escaped(percent_escaped(every_byte_percent(secret, false)))},
        {"\"*\" kept, \"~\" as %7E", url_encoder_keeping_star(secret)},
        {"HTML decimal", each_character(secret, [](std::uint32_t p) { return "&#" + std::to_string(p) + ";"; })},
        {"HTML hex", each_character(secret, [](std::uint32_t p) { return "&#x" + hex(p, 1, false) + ";"; })},
        {"HTML HEX", each_character(secret, [](std::uint32_t p) { return "&#X" + hex(p, 4, true) + ";"; })},
        {"HTML names", html_named(secret)},
        {"a form body, \\u-escaped", json_escaped(url_encoder_keeping_star(secret), false, true)},
        {"log line", vesk_core::redaction::blanked(secret)},
        {"Basic", vesk_core::crypto::base64_encode("client-id:" + secret)},
    };
    if (secret.find(' ') != std::string::npos) forms.push_back({"\"+\" for a space", replaced_spaces(secret, '+')});
    // Base64 of a longer text that holds the secret, at each offset modulo 3 and more.
    const std::string lead = "token=";
    for (std::size_t offset = 0; offset <= 5; ++offset) {
        const std::string encoded = lead.substr(0, offset) + secret + "&scope=repo";
        forms.push_back({"base64 at " + std::to_string(offset), vesk_core::crypto::base64_encode(encoded)});
        forms.push_back({"base64url at " + std::to_string(offset), vesk_core::crypto::base64url_encode(encoded)});
    }
    if (secret.size() >= 2 * KnownSecrets::kPrefixChars) {
        const std::size_t run = KnownSecrets::kPrefixChars;
        forms.push_back({"head", secret.substr(0, run)});
        forms.push_back({"middle", secret.substr(5, run)});
        forms.push_back({"last 12", secret.substr(secret.size() - run)});
        forms.push_back({"tail percent-encoded", every_byte_percent(secret.substr(secret.size() - run - 3), true)});
    }
    return forms;
}

std::vector<std::string> planted() { return {kToken, kSpaced, kNonAscii, kControl, kShort}; }

TEST(SecretForms, EveryFormAServiceMayWriteIsHiddenWhole) {
    KnownSecrets known;
    for (const auto& secret : planted()) known.add(secret);
    CallSecrets noted;
    for (const auto& secret : planted()) noted.note(secret);
    for (const auto& secret : planted()) {
        for (const auto& [name, form] : forms_of(secret)) {
            const std::string text = "before " + form + " after";
            EXPECT_EQ(known.hidden_in(text), "before [hidden] after") << name << ": " << form;
            EXPECT_EQ(noted.hide(text).value_or(text), "before [hidden] after") << "noted, " << name << ": " << form;
        }
    }
}

// Several quotations in one text: each its own mark, however they are written.
TEST(SecretForms, EachQuotationIsHiddenOnce) {
    KnownSecrets known;
    known.add(kToken).add(kSpaced).add(kShort);
    const std::string percent = every_byte_percent(kToken, true);
    const struct {
        std::string text;
        std::string hidden;
    } cases[] = {
        {kToken + kShort, "[hidden][hidden]"},
        {kToken + " and " + percent, "[hidden] and [hidden]"},
        {percent + percent, "[hidden][hidden]"},
        {"a=" + url_encoder_keeping_star(kSpaced) + "&b=" + kShort, "a=[hidden]&b=[hidden]"},
        // One base64 text holding two secrets is one run.
        {"data:" + vesk_core::crypto::base64_encode(kToken + " " + kSpaced) + ".", "data:[hidden]."},
        // A quotation running on past the secret's end keeps what follows.
        {kToken.substr(5) + "XYZ", "[hidden]XYZ"},
    };
    for (const auto& c : cases) EXPECT_EQ(known.hidden_in(c.text), c.hidden) << c.text;
}

TEST(SecretForms, ATextHoldingNoSecretIsLeftAlone) {
    KnownSecrets known;
    for (const auto& secret : planted()) known.add(secret);
    const std::vector<std::string> kept{
        "GitHub API error 422: Validation Failed",
        "https://api.example/search?q=a%20b&page=2&per_page=100 \\u00e9 &amp; &#233; &#x2F; &quot;",
        "broken escapes: %zz %4 \\uD800 alone \\uDC00 \\x41 &#xZZ; &#; &unknown; &#1114112; & ;",
        "plus+signs+and spaces but+no+secret",
        vesk_core::crypto::base64_encode("an unrelated text of some length that holds nothing"),
        kToken.substr(0, 11) + " and " + kToken.substr(kToken.size() - 11),  // 11 characters each
        every_byte_percent(kToken.substr(3, 11), true),
        kShort.substr(0, 7) + " " + kShort.substr(1),  // the short secret is hidden only whole
        std::string("with\0nul", 8),
    };
    for (const auto& text : kept) {
        EXPECT_FALSE(known.hide(text).has_value()) << text;
        EXPECT_EQ(known.hidden_in(text), text);
    }
}

// A quotation that begins before a place in a text is found from its first character when
// the text is searched up to widest_quotation() past that place, in any of its forms: a
// text may be hidden in part, then cut there.
TEST(SecretForms, AQuotationBeforeAPlaceIsFoundWithinTheWidestQuotationAfterIt) {
    KnownSecrets known;
    for (const auto& secret : planted()) known.add(secret);
    const std::size_t widest = known.widest_quotation();
    EXPECT_GT(widest, 0u);
    EXPECT_LE(widest, KnownSecrets::kWidestQuotation);
    EXPECT_EQ(KnownSecrets().widest_quotation(), 0u);
    const std::string lead = "lead text: ";
    for (const auto& secret : planted()) {
        for (const auto& [name, form] : forms_of(secret)) {
            const std::string text = lead + form + std::string(2 * widest, '.');
            for (std::size_t before = 1; before <= 16 && before <= form.size(); ++before) {
                const std::string searched = text.substr(0, lead.size() + before + widest);
                EXPECT_EQ(known.hidden_in(searched).substr(0, lead.size() + 8), lead + "[hidden]")
                    << name << " cut " << before << " characters in: " << form;
            }
        }
    }
    CallSecrets call(std::make_shared<KnownSecrets>(known));
    EXPECT_EQ(call.widest_quotation(), widest);
    call.note("a-noted-token-0123456789");
    EXPECT_GE(call.widest_quotation(), widest);
    EXPECT_EQ(CallSecrets().widest_quotation(), 0u);
}

// Each decoded byte knows the span of the text its escape took, escapes of escapes too.
TEST(DecodedText, MapsEachDecodedByteToTheEscapeItCameFrom) {
    const struct {
        const char* text;
        bool loose_spaces;
        std::vector<std::string> rounds;  // each round's bytes
    } cases[] = {
        {"a%41\\u0042&#67;&#x44;&quot;+", false, {"aABCD\"+"}},
        {"a+b%2B", true, {"a b+", "a b "}},
        {"%2541 %25%34%31", false, {"%41 %41", "A A"}},
        {"\\ud83d\\ude00 \\u00E9", false, {"😀 é"}},
        {"\\\\u0041", false, {"\\u0041", "A"}},
        // An escape wider than DecodedText::kWidestEscape is left as it stands.
        {"&amp;amp;amp;#65;", false, {"&amp;amp;#65;", "&amp;#65;", "&#65;"}},
        {"a&nbsp;b+c", true, {"a b c"}},
        {"a&nbsp;b+c", false, {"a\xC2\xA0" "b+c"}},
        {"%2B%252B", true, {"+%2B", " +", "  "}},
    };
    for (const auto& c : cases) {
        auto view = DecodedText::of(c.text, c.loose_spaces);
        for (const auto& round : c.rounds) {
            ASSERT_TRUE(view.has_value()) << c.text;
            EXPECT_EQ(view->bytes(), round) << c.text;
            auto next = view->again();
            view = std::move(next);
        }
        EXPECT_FALSE(view.has_value()) << c.text;
    }
    EXPECT_FALSE(DecodedText::of("no escape: 100% & \\ +", false).has_value());

    const auto view = DecodedText::of("x%41\\u00e9y", false);
    ASSERT_TRUE(view.has_value());
    ASSERT_EQ(view->bytes(), "xAéy");
    EXPECT_EQ(view->source_of(1, 2), std::make_pair(std::size_t{1}, std::size_t{4}));
    EXPECT_EQ(view->source_of(2, 3), std::make_pair(std::size_t{4}, std::size_t{10}));  // half of é: its whole escape
    EXPECT_EQ(view->source_of(4, 5), std::make_pair(std::size_t{10}, std::size_t{11}));
    const auto twice = DecodedText::of("%2541", false)->again();
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->source_of(0, 1), std::make_pair(std::size_t{0}, std::size_t{5}));
}

}  // namespace
}  // namespace secret_forms_test
