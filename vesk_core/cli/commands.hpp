#pragma once
// The `vesk` commands. Each takes the words after its name and returns the exit code;
// a UsageError it throws is printed with the usage text and exits 2.
#include <string>
#include <vector>

namespace vesk_core::cli {

using Words = std::vector<std::string>;

int serve_command(const Words& words);
int worker_command(const Words& words);
int client_command(const Words& words);
int user_command(const Words& words);
int routes_command(const Words& words);

// Dispatches argv to a command.
int run(int argc, char** argv);

}  // namespace vesk_core::cli
