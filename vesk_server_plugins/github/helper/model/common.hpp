#pragma once
// The ordering direction of GitHub REST list and search results. Defined in
// base/direction, beside the other values every layer reads, so that the tasks and the
// request records below the operations include it there.
#include "vesk_server_plugins/github/base/direction.hpp"

namespace vesk_server_plugins::github::helper::model {

using base::Direction;
using base::parse_direction;
using base::to_string;

}  // namespace vesk_server_plugins::github::helper::model
