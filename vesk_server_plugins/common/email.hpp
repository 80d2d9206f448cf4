#pragma once
// The domain part of an e-mail address (used to compare the domains of two addresses).
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::common {

// The number of pieces an address must split into at "@".
inline constexpr std::size_t LIST_LENGTH_OF_SPLIT_DOMAIN_FROM_EMAIL = 2;

// The text after the address's only "@", unchanged (no trimming, no case folding, no
// check of its form); none when the text holds no "@" or more than one.
std::optional<std::string> extract_domain_from_an_email_address(std::string_view email_address);

}  // namespace vesk_server_plugins::common
