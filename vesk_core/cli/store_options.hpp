#pragma once
// The options the store commands share: --data-dir (default ./var) and --config.
#include <string>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/config/config_service.hpp"

namespace vesk_core::cli {

ConfigService load_config(const Arguments& arguments);
std::string data_dir_of(const Arguments& arguments);

}  // namespace vesk_core::cli
