#include "vesk_core/cli/commands.hpp"

#include <iostream>

namespace vesk_core::cli {

int worker_command(const Words&) {
    std::cerr << "vesk worker: not available in this build yet\n";
    return 1;
}

}  // namespace vesk_core::cli
