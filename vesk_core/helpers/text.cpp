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

std::string cut_text(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == chars) return std::string(text.substr(0, at)) + std::string(kCutMark);
    }
    return std::string(text);
}

std::string relayed_text(std::string_view text) { return cut_text(text, kRelayedTextChars); }

}  // namespace vesk_core::helpers
