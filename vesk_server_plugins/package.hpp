#pragma once
// The package's one initialisation entry: the host calls it once before it loads the
// plug-in classes. It pins every plug-in translation unit into the program (their
// static registrars fill the host's plug-in registry) and returns the package version.
#include <string_view>

namespace vesk_server_plugins {

std::string_view initialize();

}  // namespace vesk_server_plugins
