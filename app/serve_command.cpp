#include <iostream>

#include "app/commands.hpp"

namespace vesk_app {

int serve_command(const vesk_core::cli::Words&) {
    std::cerr << "vesk serve: not available in this build yet\n";
    return 1;
}

}  // namespace vesk_app
