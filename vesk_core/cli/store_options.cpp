#include "vesk_core/cli/store_options.hpp"

#include <iostream>

#include "vesk_core/config/setting_warnings.hpp"
#include "vesk_core/helpers/text.hpp"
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

bool uses_data_folder(const ConfigService& config, bool opens_store) {
    const bool store_outside = !config.get_string("VESK_DATABASE_URL").value_or("").empty();
    const bool key_set = !helpers::trim(config.get_string("VESK_SECRET_KEY").value_or("")).empty();
    return (opens_store && !store_outside) || !key_set;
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

namespace {

// The store file this command makes, judged while it holds the folder; what was there stays
// whatever the command does.
std::optional<std::filesystem::path> store_file_to_make_held(std::optional<host::StartFiles>& files,
                                                             const ConfigService& config, const std::string& data_dir) {
    auto file = store_file_to_make(config, data_dir);
    if (files && !file) files->keep();
    return file;
}

}  // namespace

CommandStore::CommandStore(const ConfigService& config, const std::string& data_dir)
    : files_(uses_data_folder(config, true) ? std::make_optional<host::StartFiles>(data_dir) : std::nullopt),
      new_file_(store_file_to_make_held(files_, config, data_dir)),
      data_dir_(data_dir),
      services_(host::build_store_services(config, data_dir)) {}

void CommandStore::keep() {
    if (files_) files_->keep();
    if (!new_file_) return;
    std::cerr << store_made_notice(data_dir_, *new_file_)
              << " A server on another data folder does not know what is made here; give --data-dir the "
                 "server's folder to use its store.\n";
    new_file_.reset();
}

}  // namespace vesk_core::cli
