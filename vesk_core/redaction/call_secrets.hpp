#pragma once
// The secrets of one call: every credential the server attached to an outside request the
// call (or a background task of it) made, noted as it is sent, and the operator's
// configured keys and secrets, known to every call of the process from its start.
//
// Noting a secret only keeps its value: its forms (known_secrets.hpp) are made the first
// time a text is searched for it, once per secret, so a call whose texts are never
// searched pays for a copy of its credentials alone.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/redaction/known_secrets.hpp"

namespace vesk_core::redaction {

class CallSecrets {
public:
    explicit CallSecrets(std::shared_ptr<const KnownSecrets> configured = nullptr)
        : configured_(std::move(configured)) {}
    CallSecrets(const CallSecrets&) = delete;
    CallSecrets& operator=(const CallSecrets&) = delete;

    // A value sent as a credential; one shorter than KnownSecrets::kShortestSecret, or
    // noted already, changes nothing.
    void note(std::string_view secret);
    // HTTP Basic credentials (KnownSecrets::add_basic_credentials).
    void note_basic(std::string_view id, std::string_view password);

    // Whether no text can quote a secret of the call: nothing noted, nothing configured.
    bool empty() const noexcept {
        return !noted_any_.load(std::memory_order_acquire) && (configured_ == nullptr || configured_->empty());
    }
    // `text` with every quotation of the call's secrets replaced by KnownSecrets::kMark,
    // or none when it quotes none.
    std::optional<std::string> hide(std::string_view text) const;
    // KnownSecrets::widest_quotation of the call's secrets, the configured and the noted.
    std::size_t widest_quotation() const noexcept;

private:
    struct Noted {
        std::string id;  // Basic credentials only
        std::string secret;
        bool basic = false;
    };

    std::shared_ptr<const KnownSecrets> configured_;
    mutable std::mutex mutex_;
    std::vector<Noted> noted_;        // under mutex_
    mutable std::size_t formed_ = 0;  // noted_[0, formed_) are in forms_, under mutex_
    mutable std::unique_ptr<KnownSecrets> forms_;  // made at the first search, under mutex_
    std::atomic<bool> noted_any_{false};
};

}  // namespace vesk_core::redaction
