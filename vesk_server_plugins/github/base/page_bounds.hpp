#pragma once
// The page size and page number a caller asked for, made safe to send to GitHub: the
// REST listings, the searches, the board pages and the GraphQL lists (size only) all
// bound them here.
#include <cstdint>
#include <optional>

namespace vesk_server_plugins::github::base {

// Absent or 0: DEFAULT_ITEM_PER_PAGE; else clamped into MINIMUM_ITEM_PER_PAGE..MAXIMUM_ITEM_PER_PAGE.
std::int64_t get_sanitized_per_page(std::optional<std::int64_t> per_page = std::nullopt);
// Absent or 0: DEFAULT_PAGE; else at least DEFAULT_PAGE.
std::int64_t get_sanitized_page(std::optional<std::int64_t> page = std::nullopt);

}  // namespace vesk_server_plugins::github::base
