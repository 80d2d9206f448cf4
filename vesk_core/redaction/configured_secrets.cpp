/*
 * Gathers the settings' secret values into one KnownSecrets and publishes it through an atomic
 * pointer that readers load without a lock. The set is filled before it is published; the release
 * store and the acquire load make its contents visible to a thread that sees the pointer.
 */
#include "vesk_core/redaction/configured_secrets.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "vesk_core/log/line_mask.hpp"
#include "vesk_core/redaction/without_secrets.hpp"

namespace vesk_core::redaction {
namespace {

std::atomic<const KnownSecrets*> installed{nullptr};

// Every set ever installed, so a pointer read before a later install stays good.
void keep_alive(std::shared_ptr<const KnownSecrets> secrets) {
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const KnownSecrets>> kept;
    const std::lock_guard lock(mutex);
    kept.push_back(std::move(secrets));
}

}  // namespace

std::shared_ptr<const KnownSecrets> configured_secrets_of(const ConfigService& config) {
    auto secrets = std::make_shared<KnownSecrets>();
    for (const auto& value : config.secret_values()) {
        if (value.size() >= kShortestConfiguredSecret) secrets->add(value);
    }
    if (secrets->empty()) return nullptr;
    return secrets;
}

void install_configured_secrets(std::shared_ptr<const KnownSecrets> secrets) {
    // Taken before the move below empties `secrets`; null when there is no set, which makes
    // configured_secrets() return null.
    const KnownSecrets* raw = secrets.get();
    if (secrets) keep_alive(std::move(secrets));
    // Stored only after keep_alive owns the set, so a reader's raw pointer never outlives it.
    installed.store(raw, std::memory_order_release);
    log::install_line_mask(&secrets_hidden);
}

void install_configured_secrets(const ConfigService& config) { install_configured_secrets(configured_secrets_of(config)); }

const KnownSecrets* configured_secrets() noexcept { return installed.load(std::memory_order_acquire); }

}  // namespace vesk_core::redaction
