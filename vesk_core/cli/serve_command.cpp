#include "vesk_core/cli/commands.hpp"

#include <iostream>

namespace vesk_core::cli {

int serve_command(const Words&) {
    std::cerr << "vesk serve: not available in this build yet\n";
    return 1;
}

}  // namespace vesk_core::cli
