// The `vesk worker` command in a program that also holds the task-queue tests' own
// tasks, so tests can run real worker processes against them.
#include "vesk_core/cli/commands.hpp"

int main(int argc, char** argv) { return vesk_core::cli::run(argc, argv, vesk_core::cli::host_commands()); }
