#pragma once
// RS256 signing (RSASSA-PKCS1-v1_5 with SHA-256) of JSON Web Tokens, with a PEM private
// key as Google issues it in service-account key files.
#include <memory>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google::oauth {

class Rs256Signer {
public:
    // Reads a PEM private key ("-----BEGIN PRIVATE KEY-----" or "RSA PRIVATE KEY").
    // Throws std::invalid_argument (without quoting the key) when it is not a usable RSA
    // private key.
    explicit Rs256Signer(const std::string& private_key_pem);
    ~Rs256Signer();
    Rs256Signer(Rs256Signer&&) noexcept;
    Rs256Signer& operator=(Rs256Signer&&) noexcept;

    // The base64url signature of `data`.
    std::string sign(std::string_view data) const;

    // header.claims.signature, each part base64url without padding; `header` gets
    // "alg": "RS256" and "typ": "JWT" in front of its own members.
    std::string sign_jwt(const vesk_core::Json& header, const vesk_core::Json& claims) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

}  // namespace vesk_server_plugins::google::oauth
