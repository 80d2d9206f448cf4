#pragma once
// How a platform user is named at the hub. The user identifier (the integration
// record's) is "<host identifier>-<4 random capitals>"; the user linked id (the hub's
// linked_account_owner_id) is that, "-" and the first 8 hexadecimal digits of the
// user's id. It is never stored: it is rebuilt from the record and the caller.
#include <string>

namespace vesk_server_plugins::acidev {

// 4 capitals A-Z from the secure random source.
std::string random_suffix();
std::string construct_user_linked_id(const std::string& user_identifier, const std::string& user_id);
// The text before the last "-"; the whole text when it holds none.
std::string user_identifier_of(const std::string& user_linked_id);

}  // namespace vesk_server_plugins::acidev
