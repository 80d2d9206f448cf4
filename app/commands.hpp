#pragma once
// The commands that need the plug-in package as well as the host.
#include "vesk_core/cli/commands.hpp"

namespace vesk_app {

int serve_command(const vesk_core::cli::Words& words);
int routes_command(const vesk_core::cli::Words& words);

// `serve` and `routes` with their help texts (app_commands.cpp).
vesk_core::cli::CommandTable app_commands();

}  // namespace vesk_app
