#pragma once
// Which files a run created in its output directories: each directory is made and
// watched (recursively) before the run, and after it the creation events are read once.
// A reported path is the directory as given, "/", the event's name, with every "//"
// then replaced by "/" in one left-to-right pass, each path once; past MAX_CREATED_FILES
// paths the rest are left out (logged). Failures of one directory or one watch are
// logged and skipped, never raised.
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk_server_plugins/code_interpreter/e2b/sandbox.hpp"

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

class E2BFileWatcher {
public:
    explicit E2BFileWatcher(std::shared_ptr<const e2b::Sandbox> sandbox);

    // Entries that are "" or "/" are left out (the request model refuses them already).
    void setup_monitoring(const std::vector<std::string>& output_dirs = {});
    // Waits the settle pause, then reads and stops every watch. Without any watch there
    // is nothing to settle, so no pause is paid.
    void process_events();
    void reset_created_files() {
        created_files_.clear();
        known_files_.clear();
    }
    std::vector<std::string> get_created_files() const { return created_files_; }

    std::size_t watch_count() const noexcept { return watchers_with_dirs_.size(); }

    // "<dir>/<name>" with "//" collapsed once.
    static std::string join_path(const std::string& output_dir, const std::string& name);

private:
    void process_watcher_events(const e2b::WatchHandle& watcher, const std::string& output_dir);

    std::shared_ptr<const e2b::Sandbox> sandbox_;
    std::vector<std::string> created_files_;
    std::unordered_set<std::string> known_files_;  // created_files_, to find one at once
    std::vector<std::pair<e2b::WatchHandle, std::string>> watchers_with_dirs_;
};

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
