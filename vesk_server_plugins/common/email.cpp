#include "vesk_server_plugins/common/email.hpp"

#include <algorithm>

namespace vesk_server_plugins::common {

std::optional<std::string> extract_domain_from_an_email_address(std::string_view email_address) {
    const auto pieces = static_cast<std::size_t>(std::count(email_address.begin(), email_address.end(), '@')) + 1;
    if (pieces != LIST_LENGTH_OF_SPLIT_DOMAIN_FROM_EMAIL) return std::nullopt;
    return std::string(email_address.substr(email_address.find('@') + 1));
}

}  // namespace vesk_server_plugins::common
