#include "vesk_core/cli/commands.hpp"

int main(int argc, char** argv) { return vesk_core::cli::run(argc, argv); }
