#pragma once
// The settings a plug-in reads from the host's configuration, declared as a table: one
// `Setting` per key with the value an unset setting takes and whether an empty value
// counts as unset. Every plug-in reads its table through `read` / `read_configured`, so the
// rule for unset and empty values is written once.
#include <optional>
#include <string>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::common {

struct Setting {
    const char* key;
    // The value of an unset setting.
    const char* fallback = "";
    // Whether an empty value is read as unset (and so takes the fallback).
    bool empty_is_unset = true;
};

// The configured text, or the fallback when the setting is unset. A null configuration
// reads every setting as unset.
std::string read(const vesk_core::ConfigService* config, const Setting& setting);

// The configured text; nothing when the setting is unset (the fallback is not used).
std::optional<std::string> read_configured(const vesk_core::ConfigService* config, const Setting& setting);

}  // namespace vesk_server_plugins::common
