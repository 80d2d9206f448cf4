#pragma once
// Proof at start that the credential key is the store's own. A wrong key that is still a
// valid key would otherwise start silently and fail every integration use later. The
// store keeps one value sealed with the key at the first start; each start opens it.
#include <stdexcept>
#include <string>

namespace vesk_core::crypto {
class SecretBox;
}

namespace vesk_core::store {

class Database;

// The key does not open what the store holds.
class SecretKeyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the stored check value with `box`. A store without one (new, or from before
// the check existed) gets it written now, once the key has opened one of the
// credentials it may already hold, so its working data keeps working. Throws
// SecretKeyRefused with `refusal` (which must not hold the key) when the key does not
// open what is there; then nothing was written. Two processes starting at once agree on
// one value.
void check_secret_key(Database& database, const crypto::SecretBox& box, const std::string& refusal);

}  // namespace vesk_core::store
