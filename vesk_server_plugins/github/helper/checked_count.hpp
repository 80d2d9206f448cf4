#pragma once
// Checked arithmetic on counts, for the operations: defined in base/checked_count, which
// the tasks below the operations include.
#include "vesk_server_plugins/github/base/checked_count.hpp"

namespace vesk_server_plugins::github::helper {

using base::add_github_count;
using base::checked_product;
using base::checked_sum;

}  // namespace vesk_server_plugins::github::helper
