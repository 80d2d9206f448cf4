#pragma once
// The X plug-in's error for a failed X API call: 400, "Invalid Twitter API response: "
// and the detail (the call's prefix and the client's text, which names X's status and
// problem and never a token).
#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::twitter::exception {

class TwitterException : public vesk_core::VeskException {
public:
    explicit TwitterException(const std::string& validation_message);
};

}  // namespace vesk_server_plugins::twitter::exception
