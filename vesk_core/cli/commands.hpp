#pragma once
// The `vesk` commands. Each takes the words after its name and returns the exit code;
// a UsageError it throws is printed with the command's usage and exits 2. Every command
// answers `--help` (or `-h`) with its help text on standard output and exit code 0,
// before any of its options is read.
#include <map>
#include <string>
#include <vector>

namespace vesk_core::cli {

using Words = std::vector<std::string>;

// One command: the function that runs it and the texts that document it, declared
// together so `vesk --help` and `vesk <command> --help` cannot list different commands.
struct Command {
    int (*run)(const Words&) = nullptr;
    // The words after "vesk " with the command's own options, as the usage line shows
    // them (the line adds the shared --data-dir and --config).
    const char* synopsis = "";
    // One line for the list of `vesk --help`.
    const char* summary = "";
    // What `vesk <command> --help` shows below the usage line: what the command does,
    // its own options (one "  --name VALUE  meaning" line each; --data-dir and --config,
    // which every command takes, are added by the help itself) and what it needs.
    const char* description = "";
    const char* options = "";
    const char* notes = "";
    // The help's --data-dir lines for a command that keeps no store there; empty: the
    // store's folder, as for most commands.
    const char* data_dir_option = "";
};
using CommandTable = std::map<std::string, Command>;

// The host's own commands; `serve` and `routes` need the plug-in package and are
// added by the program (app/).
int worker_command(const Words& words);
int client_command(const Words& words);
int user_command(const Words& words);
CommandTable host_commands();

// Dispatches argv to a command of the table.
int run(int argc, char** argv, const CommandTable& commands);

}  // namespace vesk_core::cli
