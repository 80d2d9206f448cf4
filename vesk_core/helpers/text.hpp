#pragma once
// Small text helpers the host and the plug-ins share.
#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_core::helpers {

// `text` without the ASCII white space (space, tab, CR, LF, form feed, vertical tab) at
// either end.
std::string trim(std::string_view text);
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text) noexcept;

// ASCII case rules, as HTTP names (methods, header names, tokens) and form fields use them.
inline char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// %XX escapes decoded (and '+' as a space when plus_as_space); a '%' without two hex
// digits after it stays as it is.
std::string percent_decode(std::string_view text, bool plus_as_space);

// `text` percent-encoded as a URL or a form body writes it: RFC 3986's unreserved characters
// and those of `also_kept` as they are, a space as "+" when space_as_plus, every other byte
// as %XX in upper-case hex.
void append_percent_encoded(std::string& out, std::string_view text, bool space_as_plus,
                            std::string_view also_kept = {});
std::string percent_encoded(std::string_view text, bool space_as_plus, std::string_view also_kept = {});

// How much of an outside service's text (an error message, a driver's diagnostic) may be
// copied into an answer or a log line.
inline constexpr std::size_t kRelayedTextChars = 1000;
inline constexpr std::string_view kCutMark = " [cut]";

// The first `chars` characters of `text` (UTF-8 sequences kept whole), with kCutMark after
// them when anything was left out.
std::string cut_text(std::string_view text, std::size_t chars);

// `text` as it may be relayed: cut_text(text, kRelayedTextChars).
std::string relayed_text(std::string_view text);

}  // namespace vesk_core::helpers
