#pragma once
// A client application of the platform: it holds an API key and acts for end users.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::authentication {

struct ClientModel {
    std::string id;  // UUID text
    std::string name;
    // Whether the client may read integration records with their credentials.
    bool can_get_integrations = false;
    std::string created_at;  // ISO 8601, UTC

    Json to_json() const;
    bool operator==(const ClientModel&) const = default;
};

// What creating a client gives: the record and its API key. The key is shown this once;
// the store keeps only its hash.
struct CreatedClient {
    ClientModel client;
    std::string api_key;
};

}  // namespace vesk_core::authentication
