#include "app/commands.hpp"
#include "vesk_core/cli/commands.hpp"

int main(int argc, char** argv) {
    auto commands = vesk_core::cli::host_commands();
    commands.merge(vesk_app::app_commands());
    return vesk_core::cli::run(argc, argv, commands);
}
