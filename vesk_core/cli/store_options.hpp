#pragma once
// The options the store commands share: --data-dir (default ./var) and --config.
#include <set>
#include <string>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/config/config_service.hpp"

namespace vesk_core::cli {

// A command's own options together with --data-dir and --config, which every command
// takes, so that no command's usage names options its parser refuses.
std::set<std::string> with_store_options(std::set<std::string> options);

ConfigService load_config(const Arguments& arguments);
std::string data_dir_of(const Arguments& arguments);

}  // namespace vesk_core::cli
