#pragma once
// A thin client of the E2B sandbox service, on the wire its own SDKs speak:
//   control plane  `api_url` (default "https://api." + domain), "X-API-KEY":
//                  POST /v2/sandboxes {"templateID", "timeout"} makes a sandbox,
//                  DELETE /sandboxes/{sandboxID} kills it;
//   sandbox        "https://<port>-<sandboxID>.<domain>" (the answer's `domain`, else
//                  the configured one) or, when `sandbox_url` is set, that one address
//                  for every port; every request carries "X-Access-Token" (the answer's
//                  `envdAccessToken`), "E2b-Sandbox-Id" and "E2b-Sandbox-Port":
//                  port 49983: the Connect RPCs in JSON (process.Process/Start as a
//                  server stream, filesystem.Filesystem/MakeDir, CreateWatcher,
//                  GetWatcherEvents, RemoveWatcher), POST /files (multipart) and the
//                  signed download address of GET /files;
//                  port 49999: the code runner, POST /execute answering JSON lines.
// Every call blocks until the service answers or its time limit passes; failures are
// SandboxServiceError, whose text never holds the API key or the access token and quotes
// the service's own words cut (redaction::relayed_outside_text). The sandbox id goes into the
// kill's path as one segment (http_client::path_segment).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk_server_plugins::code_interpreter::e2b {

inline constexpr const char* kCodeInterpreterTemplate = "code-interpreter-v1";
inline constexpr int kEnvdPort = 49983;
inline constexpr int kCodeRunnerPort = 49999;

class SandboxServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConnectionConfig {
    std::string api_key;
    std::optional<std::string> domain;       // none: "e2b.app"
    std::optional<std::string> api_url;      // none: "https://api." + domain
    std::optional<std::string> sandbox_url;  // none: per sandbox and port
    std::size_t max_download_bytes = std::size_t{64} << 20;

    std::string resolved_domain() const;
    std::string resolved_api_url() const;
};

struct ProcessResult {
    int exit_code = 0;
    std::string stdout_text;
    std::string stderr_text;
};

struct FilesystemEvent {
    std::string name;  // the entry's path below the watched directory
    std::string type;  // "FilesystemEventType.CREATE", ".WRITE", ... ("" when not sent)
    std::string text() const;
};

struct ExecutionError {
    std::string name;
    std::string value;
    std::string traceback;
    // name + ": " + value + "\n" + traceback
    std::string text() const;
};

struct Execution {
    std::vector<std::string> stdout_chunks;  // in arrival order
    std::vector<std::string> stderr_chunks;
    std::optional<ExecutionError> error;
};

class Sandbox;

// A watch of one directory, read by polling (GetWatcherEvents).
class WatchHandle {
public:
    WatchHandle(std::shared_ptr<const Sandbox> sandbox, std::string watcher_id);
    // The events since the watch began (or since the last read), in order.
    std::vector<FilesystemEvent> get_new_events() const;
    void stop() const;
    const std::string& watcher_id() const noexcept { return watcher_id_; }

private:
    std::shared_ptr<const Sandbox> sandbox_;
    std::string watcher_id_;
};

class Sandbox : public std::enable_shared_from_this<Sandbox> {
public:
    // Creates a sandbox of `template_id` that the service ends after `lifetime`.
    static std::shared_ptr<Sandbox> create(const ConnectionConfig& config, std::chrono::seconds lifetime,
                                           const std::string& template_id = kCodeInterpreterTemplate);

    const std::string& sandbox_id() const noexcept { return sandbox_id_; }
    // The address of one of the sandbox's ports.
    std::string url_for(int port) const;

    // bash -l -c <command>; a non-zero exit is SandboxServiceError with its output.
    ProcessResult run_command(const std::string& command, std::chrono::seconds timeout) const;
    // The directory and its parents; one that exists already is no error.
    void make_dir(const std::string& path) const;
    WatchHandle watch_dir(const std::string& path, bool recursive) const;
    void write_file(const std::string& path, const std::string& bytes) const;
    // Runs Python in the sandbox's default context (names stay defined for the next
    // run). A run over `timeout` is SandboxServiceError "Execution timed out ...".
    Execution run_code(const std::string& code, std::chrono::seconds timeout) const;
    // An address where a plain GET without credentials answers the file's bytes.
    std::string download_url(const std::string& path) const;
    // The download itself; nothing on a status other than 200 (`status` tells which). A
    // body past `max_bytes` or the configured limit, whichever is smaller, is a failure.
    std::optional<std::string> download(const std::string& url, std::chrono::seconds timeout, long& status,
                                        std::size_t max_bytes = SIZE_MAX) const;
    void kill() const;

    // Used by WatchHandle.
    std::vector<FilesystemEvent> watcher_events(const std::string& watcher_id) const;
    void remove_watcher(const std::string& watcher_id) const;

    Sandbox(ConnectionConfig config, std::string sandbox_id, std::string access_token, std::string domain);

private:
    ConnectionConfig config_;
    std::string sandbox_id_;
    std::string access_token_;
    std::string domain_;
};

}  // namespace vesk_server_plugins::code_interpreter::e2b
