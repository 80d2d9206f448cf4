#pragma once
// A fake of the E2B sandbox service on one 127.0.0.1 port, on the wire of the service's
// SDKs (`e2b`, `@e2b/code-interpreter`): the control plane and every sandbox port at
// once, a sandbox request telling its sandbox and port by "E2b-Sandbox-Id" and
// "E2b-Sandbox-Port" (as the SDKs send them when E2B_SANDBOX_URL is set).
//   POST   /v2/sandboxes            "X-API-KEY" checked; {"templateID", "timeout"};
//                                   201 {"sandboxID", "templateID", "clientID",
//                                   "envdVersion", "envdAccessToken", "domain"}
//   DELETE /sandboxes/{sandboxID}   204; 404 for an unknown or killed sandbox
//   port 49983, "X-Access-Token" checked:
//     POST /process.Process/Start   Connect server stream (application/connect+json)
//     POST /filesystem.Filesystem/{MakeDir,CreateWatcher,GetWatcherEvents,RemoveWatcher}
//     POST /files?path=             multipart, field "file"
//     GET  /files?path=&signature=  no token: the signature "v1_" + base64(sha256(
//                                   "<path>:read::<token>")) tells the sandbox
//   port 49999: POST /execute {"code"} answering JSON lines (stdout, stderr, error)
// Errors are {"code", "message"} (Connect codes as text on the sandbox ports). It runs
// no Python: a test scripts per code text the output chunks, an error, the files the
// run creates (with their watch events) and a delay; other code succeeds silently.
// Relative paths are below /home/user, the sandbox's working directory.
//
// Tests steer it through its methods; the program e2b_server_main (for the Node tests)
// through the same operations under /_fake/ (see e2b_server.cpp), not recorded.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/hostile_json.hpp"
#include "fakes/recorded_request.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

struct E2BScript {
    std::vector<std::string> stdout_chunks;
    std::vector<std::string> stderr_chunks;
    // {"name", "value", "traceback"} when the run raises.
    std::optional<vesk_core::Json> error;
    // Files the run writes (path, bytes): a CREATE and a WRITE event each.
    std::vector<std::pair<std::string, std::string>> files;
    // Further events (path, wire type such as "EVENT_TYPE_REMOVE"), after the files'.
    std::vector<std::pair<std::string, std::string>> events;
    std::chrono::milliseconds delay{0};
    // Files the run writes (path, size) whose bytes are generated as a download reads
    // them, never held: many runs of large files cost the fake nothing. A CREATE and a
    // WRITE event each, after the events above.
    std::vector<std::pair<std::string, std::size_t>> generated_files{};

    static E2BScript from_json(const vesk_core::Json& value);
    // A run that writes one file of each size under `dir`, "<dir>/f0", "<dir>/f1", ...
    static E2BScript writing_files(const std::string& dir, const std::vector<std::size_t>& sizes);
};

struct E2BSandboxRecord {
    std::string id;
    std::string access_token;
    std::string api_key;
    std::string template_id;
    long long lifetime = 0;
    bool killed = false;
    int kills = 0;
    std::vector<std::string> commands;  // the bash -c texts of Process/Start
    std::vector<std::string> codes;     // every code text run, in order
    std::map<std::string, std::string> files;  // path -> bytes
    std::map<std::string, std::size_t> generated_files;  // path -> size (E2BScript::generated_files)
    std::set<std::string> dirs;
};

struct E2BSeenRequest {
    RecordedRequest request;
    std::string sandbox_id;  // empty on the control plane
    std::chrono::steady_clock::time_point arrived{};
};

class FakeE2BServer {
public:
    static constexpr const char* kApiKey = "e2b_fixture_key";
    static constexpr const char* kEnvdVersion = "0.2.4";

    explicit FakeE2BServer(bool keep_alive = false);
    ~FakeE2BServer();
    FakeE2BServer(const FakeE2BServer&) = delete;
    FakeE2BServer& operator=(const FakeE2BServer&) = delete;

    std::string base_url() const;
    // E2B_API_URL and E2B_SANDBOX_URL at this server.
    std::map<std::string, std::string> settings() const;

    void add_api_key(const std::string& key);
    // The key stops working, as a revoked one does.
    void remove_api_key(const std::string& key);
    void script(const std::string& code, E2BScript script);
    // Every service answer waits this long first.
    void set_delay(std::chrono::milliseconds delay);
    // The exit code of the next Process/Start commands (0 by default).
    void set_command_exit_code(int code);
    // The next `times` requests to `path` (e.g. "/filesystem.Filesystem/MakeDir") get this.
    void fail_next(const std::string& path, int status, std::string body, int times = 1);
    // The next `times` answers to `path` are the fake's own with the member at the JSON
    // pointer `member` made hostile (hostile_json.hpp: 100,000 levels, 1e400, beyond 64
    // bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }
    // The next sandbox made gets this id instead of "sbx<n>" (a service naming one that
    // is no path segment).
    void name_next_sandbox(std::string id);
    // A file of the sandbox, as if it had been there (no event).
    void put_file(const std::string& sandbox_id, const std::string& path, std::string bytes);

    std::vector<E2BSandboxRecord> sandboxes() const;
    std::optional<E2BSandboxRecord> sandbox(const std::string& id) const;
    std::vector<E2BSeenRequest> requests() const;
    std::vector<E2BSeenRequest> requests_to(const std::string& path) const;
    void clear();

    // "/home/user" + path for a relative one, "//" and a trailing "/" dropped.
    static std::string absolute(const std::string& path);
    static std::string signature_of(const std::string& path, const std::string& token);

private:
    struct Watcher {
        std::string sandbox_id;
        std::string dir;  // absolute
        bool recursive = false;
        bool removed = false;
        std::vector<vesk_core::Json> pending;
    };
    struct Canned {
        int status;
        std::string body;
        int times;
    };

    void install_service_routes();
    void install_control_routes();
    // Queues an event for every live watcher of the sandbox that covers the path.
    void emit_locked(const std::string& sandbox_id, const std::string& path, const std::string& type);
    void write_locked(E2BSandboxRecord& sandbox, const std::string& path, std::string bytes);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::set<std::string> keys_;
    std::map<std::string, E2BScript> scripts_;
    std::chrono::milliseconds delay_{0};
    int exit_code_ = 0;
    int counter_ = 0;
    std::map<std::string, Canned> canned_;
    std::optional<std::string> next_sandbox_id_;
    std::map<std::string, E2BSandboxRecord> sandboxes_;
    std::vector<std::string> sandbox_order_;
    std::map<std::string, Watcher> watchers_;
    std::vector<E2BSeenRequest> seen_;
    HostileJsonAnswers hostile_json_;
};

}  // namespace vesk_test
