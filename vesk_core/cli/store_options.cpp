#include "vesk_core/cli/store_options.hpp"

namespace vesk_core::cli {

std::set<std::string> with_store_options(std::set<std::string> options) {
    options.insert({"data-dir", "config"});
    return options;
}

ConfigService load_config(const Arguments& arguments) {
    if (const auto file = arguments.option("config")) return ConfigService::from_file(*file);
    return ConfigService();
}

std::string data_dir_of(const Arguments& arguments) {
    const std::string dir = arguments.option("data-dir", "./var");
    if (dir.empty()) throw UsageError("--data-dir needs a folder");
    return dir;
}

}  // namespace vesk_core::cli
