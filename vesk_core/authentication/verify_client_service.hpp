#pragma once
// The API-key check of inbound authentication.
#include <string>

namespace vesk_core::authentication {

class VerifyClientService {
public:
    virtual ~VerifyClientService() = default;
    // Whether `api_key` (untrimmed, possibly empty) belongs to a known client.
    virtual bool is_api_key_valid(const std::string& api_key) const = 0;
};

}  // namespace vesk_core::authentication
