#pragma once
// One remote sandbox for the life of one /execute_code request: created with its
// packages installed, the request's files uploaded under "/files/" and the data table
// pre-loaded as `df`, the caller's code run with its time limit while the output
// directories are watched, the created files listed and downloaded, and the sandbox
// killed. Failures inside a run become a result with status "error"; only a run on a
// terminated sandbox raises ("Sandbox is not initialized").
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/code_interpreter/e2b/sandbox.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/models.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/watcher.hpp"

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

// A file for the sandbox: its name under "/files/" and its bytes.
struct Attachment {
    std::string filename;
    std::string data;
};

struct RemoteSandboxOptions {
    e2b::ConnectionConfig connection;
    std::string language = "python";
    std::vector<std::string> additional_packages;
    // How long the service keeps the sandbox before it ends it by itself.
    std::chrono::seconds lifetime{300};
    // The created files' data one run's answer may hold (CODE_INTERPRETER_MAX_RUN_BYTES).
    std::size_t max_run_bytes = std::size_t{256} << 20;
};

class E2BRemoteSandbox {
public:
    static constexpr std::chrono::seconds kInstallTimeout{120};
    static constexpr std::chrono::seconds kDownloadTimeout{30};

    // Returns once the remote sandbox exists; a failed install is logged, not raised.
    // The service's refusal or absence is raised.
    explicit E2BRemoteSandbox(RemoteSandboxOptions options);
    ~E2BRemoteSandbox();
    E2BRemoteSandbox(const E2BRemoteSandbox&) = delete;
    E2BRemoteSandbox& operator=(const E2BRemoteSandbox&) = delete;

    ExecutionResult execute_code(const std::string& code, long long timeout = 30,
                                 const std::optional<std::vector<Attachment>>& files = std::nullopt,
                                 const std::optional<std::vector<std::string>>& output_dirs = std::nullopt);
    std::vector<std::string> get_created_files() const { return file_watcher_.get_created_files(); }
    // The file's bytes; none when the download fails, also for a file past `max_bytes`
    // or the per-file limit, which `too_large` tells apart.
    struct Download {
        std::optional<std::string> content;
        bool too_large = false;
    };
    Download download_file(const std::string& file_path, std::size_t max_bytes = SIZE_MAX) const;
    std::size_t max_file_bytes() const noexcept { return max_file_bytes_; }
    std::size_t max_run_bytes() const noexcept { return max_run_bytes_; }
    // Kills the remote sandbox; never raises. A second call logs the shutdown warning.
    void terminate() noexcept;
    bool live() const noexcept { return sandbox_ != nullptr; }

    // The one "pip install" command for the packages, each name in POSIX single quotes.
    static std::string install_command(const std::vector<std::string>& packages);

private:
    void install_language_dependencies();
    void upload_files(const std::optional<std::vector<Attachment>>& files) const;

    std::string language_;
    std::vector<std::string> additional_packages_;
    std::size_t max_file_bytes_;
    std::size_t max_run_bytes_;
    std::shared_ptr<const e2b::Sandbox> sandbox_;
    E2BFileWatcher file_watcher_;
};

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
