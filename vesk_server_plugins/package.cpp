#include "vesk_server_plugins/package.hpp"

namespace vesk_server_plugins {

std::string_view initialize() { return "0.1.0"; }

}  // namespace vesk_server_plugins
