#pragma once
// A secret handed from the web process to the task-queue workers through the host cache.
//
// The cache only ever holds cipher text: the value sealed with SecretBox under a key
// derived, with a label of the caller's own, from the host's secret key (VESK_SECRET_KEY,
// or the generated key in the folder VESK_DATA_DIR names; `vesk serve` and `vesk worker`
// both set it), and bound to its cache key as associated data, so a value copied under
// another key does not open. The web process and every worker derive the same key.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::common {

// The hand-off is absent (expired, never written) or does not open. The message names
// the cache key and the reason, never the secret.
class CredentialHandOffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seals `secret` and stores it under `key` for `ttl`, replacing an earlier value.
// `key_label` keeps this use's encryption key apart from every other one. Throws
// std::runtime_error when the secret key cannot be had (VESK_DATA_DIR unset and no
// VESK_SECRET_KEY, or an unreadable key file).
void save_sealed_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                          const std::string& key, std::string_view secret, std::chrono::seconds ttl,
                          std::string_view key_label);

// The opened value under `key`; CredentialHandOffError when there is none or it does not
// open. The entry stays (several tasks may read one hand-off).
std::string load_sealed_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                 const std::string& key, std::string_view key_label);

// Runs `dispatch`, which queues the tasks that will read the hand-off under `key`. When
// it throws (the queue unavailable), the hand-off is removed before the error goes on:
// nobody will read it, and a credential is not left in the cache for its whole lifetime.
// A removal that fails too is logged; the dispatch's error is the one thrown.
void dispatch_with_hand_off(const vesk_core::cache::CacheService& cache, const std::string& key,
                            const std::function<void()>& dispatch);

}  // namespace vesk_server_plugins::common
