#pragma once
// Clients and their API keys.
#include <optional>
#include <string>

#include "vesk_core/authentication/client_model.hpp"

namespace vesk_core::authentication {

class ClientAwareService {
public:
    virtual ~ClientAwareService() = default;

    // The client that owns `api_key`, or none (unknown, empty or master key).
    virtual std::optional<ClientModel> get_client_by_api_key(const std::string& api_key) const = 0;
    virtual std::optional<ClientModel> get_client(const std::string& client_id) const = 0;
    // A new client with a fresh random API key.
    virtual CreatedClient create_client(const std::string& name, bool can_get_integrations) = 0;
};

}  // namespace vesk_core::authentication
