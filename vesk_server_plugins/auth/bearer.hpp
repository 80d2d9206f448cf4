#pragma once
// The bearer-token credential ("Authorization: Bearer <token>").
#include <memory>
#include <string>
#include <string_view>

#include "vesk_server_plugins/auth/scheme.hpp"

namespace vesk_server_plugins::auth {

class BearerTokenAuthentication : public AuthenticationScheme {
public:
    static constexpr std::string_view kTypeName = "BearerTokenAuthentication";

    // Any text, the empty one included; kept exactly as given.
    explicit BearerTokenAuthentication(std::string token) : token_(std::move(token)) {}

    const std::string& token() const noexcept { return token_; }
    std::string get_token() const override { return token_; }
    Headers to_headers() const override;
    std::string to_json() const override;

    // Reads the "token" member whatever "type" says. Throws std::invalid_argument when
    // the text is not a JSON object or has no text "token".
    static std::shared_ptr<const BearerTokenAuthentication> from_json(std::string_view json_text);

private:
    std::string token_;
};

}  // namespace vesk_server_plugins::auth
