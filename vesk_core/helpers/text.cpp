#include "vesk_core/helpers/text.hpp"

namespace vesk_core::helpers {

std::string_view trim_view(std::string_view text) noexcept {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(kSpace);
    return text.substr(begin, end - begin + 1);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

}  // namespace vesk_core::helpers
