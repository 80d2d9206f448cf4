#pragma once
// What a command says at start about the settings it was given that nothing reads, so that a
// misspelt name is not silently left at its default: a VESK_ variable of the environment that
// names no setting, and a line of the --config file that is no KEY=VALUE, comment or blank, or
// whose key names no setting. Each name is warned of once, with the nearest setting's name where
// one is close; a warning quotes at most a name's first 100 characters, and never a value. The
// known names are those of docs/SETTINGS.md (documented_names.hpp); the environment's other
// VESK_ names that the document lists apart, for the tests and scripts, pass.
// Names without the VESK_ prefix in the environment (HOME, GITHUB_API_KEY) pass too: the shell
// holds many that are no concern of the server's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::config {

// The setting whose name is nearest `name` (letters compared in upper case; a swap of two
// neighbours counts as one edit), when it is at most two edits away, or an eighth of the name's
// length for a long one; the first in the document's order on a tie. Only settings whose length
// is within that many of the name's are compared, so a name of any length costs little.
std::optional<std::string_view> nearest_setting(std::string_view name);

// The warnings for the environment's variable names and `config`'s file, in that order.
std::vector<std::string> setting_warnings(const ConfigService& config, const std::vector<std::string>& environment);

// The names of this process's environment.
std::vector<std::string> environment_names();

// Logs setting_warnings(config, environment_names()), each a warning line.
void warn_of_unread_settings(const ConfigService& config);

}  // namespace vesk_core::config
