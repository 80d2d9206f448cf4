#include "vesk_server_plugins/code_interpreter/helper/sandbox/watcher.hpp"

#include <exception>
#include <thread>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/code_interpreter/constant.hpp"

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

E2BFileWatcher::E2BFileWatcher(std::shared_ptr<const e2b::Sandbox> sandbox) : sandbox_(std::move(sandbox)) {}

std::string E2BFileWatcher::join_path(const std::string& output_dir, const std::string& name) {
    const std::string joined = output_dir + "/" + name;
    std::string out;
    out.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        out.push_back(joined[i]);
        if (joined[i] == '/' && i + 1 < joined.size() && joined[i + 1] == '/') ++i;
    }
    return out;
}

void E2BFileWatcher::setup_monitoring(const std::vector<std::string>& output_dirs) {
    auto& log = vesk_core::log::root();
    std::vector<std::string> valid_dirs;
    for (const auto& dir : output_dirs) {
        if (!dir.empty() && dir != "/") valid_dirs.push_back(dir);
    }
    if (valid_dirs.size() < output_dirs.size()) {
        log.debug("Filtered out {} invalid directory path(s) (root or empty)", output_dirs.size() - valid_dirs.size());
    }
    for (const auto& output_dir : valid_dirs) {
        try {
            sandbox_->make_dir(output_dir);
            auto watcher = sandbox_->watch_dir(output_dir, true);
            watchers_with_dirs_.emplace_back(std::move(watcher), output_dir);
            log.info("Set up file watcher for directory: {}", output_dir);
        } catch (const std::exception& error) {
            log.info("Could not set up watcher for {}: {}", output_dir, vesk_core::log::log_text_of(error));
        }
    }
}

void E2BFileWatcher::process_events() {
    if (watchers_with_dirs_.empty()) return;
    std::this_thread::sleep_for(FILE_WATCHER_POLL_INTERVAL_SECONDS);
    for (const auto& [watcher, output_dir] : watchers_with_dirs_) {
        try {
            process_watcher_events(watcher, output_dir);
            watcher.stop();
        } catch (const std::exception& error) {
            vesk_core::log::root().debug("Error processing watcher events: {}", vesk_core::log::log_text_of(error));
        }
    }
}

void E2BFileWatcher::process_watcher_events(const e2b::WatchHandle& watcher, const std::string& output_dir) {
    auto& log = vesk_core::log::root();
    for (const auto& event : watcher.get_new_events()) {
        log.debug("Event: {}", event.text());
        if (event.name.empty() || event.type.empty()) continue;
        if (event.type != "FilesystemEventType.CREATE") continue;
        const std::string full_path = join_path(output_dir, event.name);
        if (created_files_.size() == MAX_CREATED_FILES && known_files_.count(full_path) == 0) {
            log.warn("The sandbox reported more than {} new files; the rest are left out", MAX_CREATED_FILES);
            return;
        }
        log.info("New file created: {}", full_path);
        if (known_files_.insert(full_path).second) created_files_.push_back(full_path);
    }
}

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
