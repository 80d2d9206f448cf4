#pragma once
// Small text helpers the host and the plug-ins share.
#include <string>
#include <string_view>

namespace vesk_core::helpers {

// `text` without the ASCII white space (space, tab, CR, LF, form feed, vertical tab) at
// either end.
std::string trim(std::string_view text);
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text) noexcept;

}  // namespace vesk_core::helpers
