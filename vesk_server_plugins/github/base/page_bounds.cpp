#include "vesk_server_plugins/github/base/page_bounds.hpp"

#include <algorithm>

#include "vesk_server_plugins/github/constant.hpp"

namespace vesk_server_plugins::github::base {

std::int64_t get_sanitized_per_page(std::optional<std::int64_t> per_page) {
    if (!per_page || *per_page == 0) return constant::DEFAULT_ITEM_PER_PAGE;
    return std::min(std::max(constant::MINIMUM_ITEM_PER_PAGE, *per_page), constant::MAXIMUM_ITEM_PER_PAGE);
}

std::int64_t get_sanitized_page(std::optional<std::int64_t> page) {
    if (!page || *page == 0) return constant::DEFAULT_PAGE;
    return std::max(constant::DEFAULT_PAGE, *page);
}

}  // namespace vesk_server_plugins::github::base
