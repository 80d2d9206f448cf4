#include "app/commands.hpp"
#include "vesk_core/cli/commands.hpp"

int main(int argc, char** argv) {
    auto commands = vesk_core::cli::host_commands();
    commands["serve"] = vesk_app::serve_command;
    commands["routes"] = vesk_app::routes_command;
    return vesk_core::cli::run(argc, argv, commands);
}
