#pragma once
// The `vesk` commands. Each takes the words after its name and returns the exit code;
// a UsageError it throws is printed with the usage text and exits 2.
#include <map>
#include <string>
#include <vector>

namespace vesk_core::cli {

using Words = std::vector<std::string>;

using Command = int (*)(const Words&);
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
