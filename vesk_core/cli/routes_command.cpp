#include "vesk_core/cli/commands.hpp"

#include <iostream>

namespace vesk_core::cli {

int routes_command(const Words&) {
    std::cerr << "vesk routes: not available in this build yet\n";
    return 1;
}

}  // namespace vesk_core::cli
