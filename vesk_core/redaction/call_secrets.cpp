#include "vesk_core/redaction/call_secrets.hpp"

#include <algorithm>

namespace vesk_core::redaction {

void CallSecrets::note(std::string_view secret) {
    if (secret.size() < KnownSecrets::kShortestSecret) return;
    const std::lock_guard lock(mutex_);
    // A walk sends one token with every page: it is kept once.
    const bool known = std::any_of(noted_.begin(), noted_.end(),
                                   [&](const Noted& noted) { return !noted.basic && noted.secret == secret; });
    if (known) return;
    noted_.push_back(Noted{{}, std::string(secret), false});
    noted_any_.store(true, std::memory_order_release);
}

void CallSecrets::note_basic(std::string_view id, std::string_view password) {
    if (password.empty()) return;
    const std::lock_guard lock(mutex_);
    const bool known = std::any_of(noted_.begin(), noted_.end(), [&](const Noted& noted) {
        return noted.basic && noted.id == id && noted.secret == password;
    });
    if (known) return;
    noted_.push_back(Noted{std::string(id), std::string(password), true});
    noted_any_.store(true, std::memory_order_release);
}

std::optional<std::string> CallSecrets::hide(std::string_view text) const {
    std::optional<std::string> hidden;
    if (configured_ != nullptr) hidden = configured_->hide(text);
    if (!noted_any_.load(std::memory_order_acquire)) return hidden;
    const std::lock_guard lock(mutex_);
    if (!forms_) forms_ = std::make_unique<KnownSecrets>();
    for (; formed_ < noted_.size(); ++formed_) {
        const Noted& noted = noted_[formed_];
        // The operator's key a master-key call sends has its forms already.
        if (!noted.basic && configured_ != nullptr && configured_->holds(noted.secret)) continue;
        if (noted.basic) {
            forms_->add_basic_credentials(noted.id, noted.secret);
        } else {
            forms_->add(noted.secret);
        }
    }
    if (auto again = forms_->hide(hidden ? std::string_view(*hidden) : text)) hidden = std::move(again);
    return hidden;
}

}  // namespace vesk_core::redaction
