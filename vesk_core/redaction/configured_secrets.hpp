#pragma once
// The operator's configured keys and secrets (ConfigService::secret_values: the settings
// ending in _SECRET, _API_KEY, _MASTER_KEY, _PASSWORD or _TOKEN, and the passwords of the
// configured addresses), known to the door on every thread of the process, in a call or
// not: start-up, shutdown, pool closers, reapers, background tasks and the worker.
//
// They are made once from the settings and installed once as a command starts, before it
// starts a thread (cli::load_config), and never change after; installing them also installs
// the door as the log's mask, so every logger's lines pass it from then on.
#include <memory>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/redaction/known_secrets.hpp"

namespace vesk_core::redaction {

// A configured value this short is no key: hiding it would blank ordinary words.
inline constexpr std::size_t kShortestConfiguredSecret = 8;

// Every configured value of kShortestConfiguredSecret characters or more, in every form;
// none when no setting holds one.
std::shared_ptr<const KnownSecrets> configured_secrets_of(const ConfigService& config);

// Installs `secrets` (none: nothing configured) as the process's, and the door as the log's
// mask. A process installs them once; a later install (a test's next host) takes the place
// of the earlier, which stays alive for a thread still reading it.
void install_configured_secrets(std::shared_ptr<const KnownSecrets> secrets);
void install_configured_secrets(const ConfigService& config);

// The installed secrets, or null when none are.
const KnownSecrets* configured_secrets() noexcept;

}  // namespace vesk_core::redaction
