#include "vesk_server_plugins/common/helper/uuid_text.hpp"

#include <cctype>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::common::helper {

bool is_uuid_text(const vesk_core::Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string canonical_uuid(const std::string& text) {
    if (!is_uuid_text(vesk_core::Json(text))) throw vesk_core::ValueError("badly formed hexadecimal UUID string");
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace vesk_server_plugins::common::helper
