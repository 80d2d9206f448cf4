#include "vesk_core/redaction/call_secrets.hpp"

#include <algorithm>

#include "vesk_core/redaction/hidden_quotations.hpp"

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
    const KnownSecrets* configured = configured_.get();
    if (!noted_any_.load(std::memory_order_acquire)) {
        return configured != nullptr ? configured->hide(text) : std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    if (!forms_) forms_ = std::make_unique<KnownSecrets>();
    for (; formed_ < noted_.size(); ++formed_) {
        const Noted& noted = noted_[formed_];
        // The operator's key a master-key call sends has its forms already.
        if (!noted.basic && configured != nullptr && configured->holds(noted.secret)) continue;
        if (noted.basic) {
            forms_->add_basic_credentials(noted.id, noted.secret);
        } else {
            forms_->add(noted.secret);
        }
    }
    // One search for both sets: a text is decoded once, and a quotation that runs from a
    // secret of one into a secret of the other is one span.
    return hide_quotations(text, {configured, forms_.get()});
}

std::size_t CallSecrets::widest_quotation() const noexcept {
    // The noted secrets are formed at the first search only; no set is wider than the bound.
    if (noted_any_.load(std::memory_order_acquire)) return KnownSecrets::kWidestQuotation;
    return configured_ != nullptr ? configured_->widest_quotation() : 0;
}

}  // namespace vesk_core::redaction
