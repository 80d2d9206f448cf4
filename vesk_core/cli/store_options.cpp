#include "vesk_core/cli/store_options.hpp"

#include <iostream>

#include "vesk_core/config/setting_warnings.hpp"
#include "vesk_core/redaction/configured_secrets.hpp"

namespace vesk_core::cli {

std::set<std::string> with_store_options(std::set<std::string> options) {
    options.insert({"data-dir", "config"});
    return options;
}

ConfigService load_config(const Arguments& arguments) {
    const auto file = arguments.option("config");
    ConfigService config = file ? ConfigService::from_file(*file) : ConfigService();
    // Before the first line is logged and the first thread starts: the operator's secrets are
    // hidden from every line and answer of the command, in a call or not.
    redaction::install_configured_secrets(config);
    config::warn_of_unread_settings(config);
    return config;
}

std::string data_dir_of(const Arguments& arguments) {
    const std::string dir = arguments.option("data-dir", "./var");
    if (dir.empty()) throw UsageError("--data-dir needs a folder");
    return dir;
}

std::optional<std::filesystem::path> store_file_to_make(const ConfigService& config, const std::string& data_dir) {
    const auto url = config.get_string("VESK_DATABASE_URL");
    if (url && !url->empty()) return std::nullopt;
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(data_dir) / "vesk.db");
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) return std::nullopt;
    return file.lexically_normal();
}

std::string store_made_notice(const std::string& data_dir, const std::filesystem::path& file) {
    return "No store was in " + data_dir + ": created a new one, " + file.string() + ".";
}

CommandStore::CommandStore(const ConfigService& config, const std::string& data_dir)
    : new_file_(store_file_to_make(config, data_dir)),
      data_dir_(data_dir),
      made_(new_file_ ? std::make_optional<host::StartFiles>(data_dir) : std::nullopt),
      services_(host::build_store_services(config, data_dir)) {}

void CommandStore::keep() {
    if (!made_) return;
    made_->keep();
    made_.reset();
    std::cerr << store_made_notice(data_dir_, *new_file_)
              << " A server on another data folder does not know what is made here; give --data-dir the "
                 "server's folder to use its store.\n";
}

}  // namespace vesk_core::cli
