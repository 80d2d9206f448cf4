#pragma once
// The options the store commands share: --data-dir (default ./var) and --config.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/host/start_files.hpp"

namespace vesk_core::cli {

// A command's own options together with --data-dir and --config, which every command
// takes, so that no command's usage names options its parser refuses.
std::set<std::string> with_store_options(std::set<std::string> options);

// The settings of the environment and the --config file; what of them no setting reads is
// warned of here, once, as the command starts (config/setting_warnings.hpp), and their
// secrets are installed as the process's (redaction/configured_secrets.hpp).
ConfigService load_config(const Arguments& arguments);
std::string data_dir_of(const Arguments& arguments);

// Whether a program keeps anything in its data folder: the SQLite store unless
// VESK_DATABASE_URL names another (`opens_store`: a worker opens none), and the generated key
// file unless VESK_SECRET_KEY is set. Such a program holds the folder while it runs
// (host/start_files.hpp).
bool uses_data_folder(const ConfigService& config, bool opens_store);

// The SQLite file the next opening of the data folder's store makes: none when the store is
// elsewhere (VESK_DATABASE_URL) or the file is there.
std::optional<std::filesystem::path> store_file_to_make(const ConfigService& config, const std::string& data_dir);
// What a command says once it made that file, naming the folder it was given and the file.
std::string store_made_notice(const std::string& data_dir, const std::filesystem::path& file);

// The store a command works on, with its data folder held while the command runs when it keeps
// anything there (uses_data_folder). Where it is the SQLite file of the data folder and there was
// none, the command makes it, and what it made there (the folder, the store, the key file) goes
// again unless the command keeps it once it has done its work, so a failed command leaves the
// folder as it found it (host/start_files.hpp). A store that was there, or one outside
// (VESK_DATABASE_URL), may hold a check sealed with a key found or made here: then all stays.
class CommandStore {
public:
    CommandStore(const ConfigService& config, const std::string& data_dir);
    CommandStore(const CommandStore&) = delete;
    CommandStore& operator=(const CommandStore&) = delete;

    const host::StoreServices& services() const noexcept { return services_; }
    // The command did its work: what it made stays. A new store says so on standard error,
    // naming the file: a key or token made in a new store (a typo in --data-dir) is refused by
    // a server that runs on another.
    void keep();

private:
    // Before the store, so it is closed when this acts.
    std::optional<host::StartFiles> files_;
    // Judged once the folder is held: a store another process made meanwhile is found, not made.
    std::optional<std::filesystem::path> new_file_;
    std::string data_dir_;
    host::StoreServices services_;
};

}  // namespace vesk_core::cli
