#include <iostream>

#include "app/commands.hpp"

namespace vesk_app {

int routes_command(const vesk_core::cli::Words&) {
    std::cerr << "vesk routes: not available in this build yet\n";
    return 1;
}

}  // namespace vesk_app
