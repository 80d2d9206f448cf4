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
