#pragma once
// One linked account of an outside service: which client and user it belongs to, the
// connector, the account's identifier and the credential in the connector's own form.
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::store {

struct ThirdPartyIntegrationAuth {
    std::string id;         // UUID text; empty until stored
    std::string client_id;  // UUID text
    std::string user_id;    // UUID text
    std::string connector;
    std::string user_identifier;
    std::string auth_string;  // in the clear in memory, encrypted in the store
    std::vector<std::string> auth_scopes;
    // Whether this is the account a lookup without an identifier returns.
    bool selected = false;
    std::string created_at;  // ISO 8601, UTC; set by the store
    std::string updated_at;

    Json to_json() const;
    bool operator==(const ThirdPartyIntegrationAuth&) const = default;
};

}  // namespace vesk_core::store
