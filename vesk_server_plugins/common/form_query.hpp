#pragma once
// application/x-www-form-urlencoded as a browser writes a form, for authorization
// addresses: names and values percent-encoded (only A-Z, a-z, 0-9, "-", ".", "_", "~"
// kept), a blank written "+", pairs joined by "&" in the given order.
#include <string>
#include <utility>
#include <vector>

namespace vesk_server_plugins::common {

std::string form_query(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vesk_server_plugins::common
