#include "vesk_core/cli/store_options.hpp"

#include <filesystem>
#include <iostream>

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

host::StoreServices open_command_store(const ConfigService& config, const std::string& data_dir) {
    const auto url = config.get_string("VESK_DATABASE_URL");
    const bool on_sqlite = !url || url->empty();
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(data_dir) / "vesk.db");
    std::error_code ignored;
    const bool was_there = !on_sqlite || std::filesystem::exists(file, ignored);
    host::StoreServices store = host::build_store_services(config, data_dir);
    if (!was_there) {
        std::cerr << "No store was in " << data_dir << ": created a new one, " << file.lexically_normal().string()
                  << ". A server on another data folder does not know what is made here; give --data-dir the "
                     "server's folder to use its store.\n";
    }
    return store;
}

}  // namespace vesk_core::cli
