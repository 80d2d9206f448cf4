/*
 * Imitates a sandbox service over HTTP on the loopback, holding its sandboxes, files and watchers
 * in memory. Service routes pass through one wrapper that records the request, applies the set
 * delay or canned failure and checks sandbox access before the route's own handler runs. Code sent
 * for execution is not run: its text selects a script whose output, files and events are played
 * back. File writes feed the pending queues of watchers, which callers empty by polling. Tests
 * steer the state by direct calls or by the /_fake routes, and mutex_ guards what both share.
 */
#include "fakes/e2b_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "fakes/loopback_server.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

// Kept as text because they are compared with the E2b-Sandbox-Port header; one real port serves
// both.
constexpr const char* kEnvdPortText = "49983";
constexpr const char* kRunnerPortText = "49999";

void e2b_answer_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void e2b_answer_error(httplib::Response& response, int status, const std::string& code, const std::string& message) {
    e2b_answer_json(response, status, Json{{"code", code}, {"message", message}});
}

// A body that does not parse becomes a null value, so the is_object() check in the service routes
// turns away broken JSON along with JSON of the wrong shape.
Json e2b_body_json(const httplib::Request& request) {
    try {
        return Json::parse(request.body);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Frames one message of a Connect stream: a flags byte, the payload size as four bytes with the
// highest first, then the JSON. An empty object with flags 0x02 gives 02 00 00 00 02 followed by
// the two bytes of {}.
std::string e2b_envelope(const Json& message, unsigned char flags = 0) {
    const std::string payload = message.dump();
    std::string out(1, static_cast<char>(flags));
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
    return out + payload;
}

// A generated file's bytes ('g' + offset % 23), written a piece at a time from one
// pattern, as fast as a real service sends them.
void e2b_send_generated(httplib::Response& response, std::size_t size) {
    static constexpr std::size_t kPeriod = 23;
    static constexpr std::size_t kPiece = 256 * 1024;
    // One period longer than a piece, so a full piece can be read from any of the 23 starting
    // points. It is built once and lives as long as the program, which the provider below relies
    // on as it runs after this function has returned.
    static const std::string pattern = [] {
        std::string out(kPeriod + kPiece, '\0');
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>('g' + i % kPeriod);
        return out;
    }();
    // The library calls the provider again with a higher offset until size bytes are out. The
    // second piece starts at offset 262144, and 262144 % 23 is 13, so it begins with 't' and
    // continues the sequence without a break.
    response.set_content_provider(size, "application/octet-stream",
                                  [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      return sink.write(pattern.data() + offset % kPeriod, std::min(length, kPiece));
                                  });
}

}  // namespace

// Keys that are missing keep their defaults, and a value that is not an object gives an empty
// script. A file or event entry without a path throws, as at() and get() do. generated_files is
// not read here, so only C++ callers can fill it.
E2BScript E2BScript::from_json(const Json& value) {
    E2BScript out;
    if (!value.is_object()) return out;
    for (const auto& chunk : value.value("stdout", Json::array())) out.stdout_chunks.push_back(chunk.get<std::string>());
    for (const auto& chunk : value.value("stderr", Json::array())) out.stderr_chunks.push_back(chunk.get<std::string>());
    // Kept whole, so extra fields of the error reach the caller of /execute; an error that is not
    // an object is ignored.
    if (value.contains("error") && value["error"].is_object()) out.error = value["error"];
    for (const auto& file : value.value("files", Json::array())) {
        out.files.emplace_back(file.at("path").get<std::string>(), file.value("content", ""));
    }
    for (const auto& event : value.value("events", Json::array())) {
        out.events.emplace_back(event.at("path").get<std::string>(), event.at("type").get<std::string>());
    }
    out.delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    return out;
}

// Gives each file its own fill letter, so mixed-up contents show. With dir "/files" and sizes {3,
// 2} it makes /files/f0 holding "aaa" and /files/f1 holding "bb"; the letters start again at 'a'
// with the 27th file.
E2BScript E2BScript::writing_files(const std::string& dir, const std::vector<std::size_t>& sizes) {
    E2BScript out;
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        out.files.emplace_back(dir + "/f" + std::to_string(n), std::string(sizes[n], static_cast<char>('a' + n % 26)));
    }
    return out;
}

FakeE2BServer::FakeE2BServer(bool keep_alive) : server_(std::make_unique<httplib::Server>()) {
    keys_.insert(kApiKey);
    // A worker stays with its connection while it is kept alive and sleeps through any set delay,
    // so a small pool would make parallel callers wait for each other. The server takes ownership
    // of the pool.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // One request per connection: the server closes it after the answer.
    if (!keep_alive) server_->set_keep_alive_max_count(1);
    // 256 << 20 is 268435456 bytes, or 256 MiB, the largest request body accepted.
    server_->set_payload_max_length(std::size_t{256} << 20);
    // Answers go uncompressed: the library would otherwise encode each one with brotli at its
    // highest quality whenever the caller accepts it, which costs more CPU than the whole
    // call being measured. The request is the library's own non-const object.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        // Unhandled lets the request go on to its normal route.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The routes must be in place before serving starts, since the serving threads look them up
    // without a lock of ours.
    install_service_routes();
    install_control_routes();
    port_ = serve_on_loopback(*server_, thread_, "The fake E2B service");
}

// The route handlers hold this object's address, so serving has to end before the members are
// destroyed.
FakeE2BServer::~FakeE2BServer() { stop_loopback(*server_, thread_); }

std::string FakeE2BServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Both settings name this one server, which answers the service's management routes as well as
// those inside a sandbox.
std::map<std::string, std::string> FakeE2BServer::settings() const {
    return {{"E2B_API_URL", base_url()}, {"E2B_SANDBOX_URL", base_url()}};
}

// Gives each path one spelling, since files, dirs and watchers are looked up by exact text.
// "a//b/" becomes "/home/user/a/b", an empty path becomes "/home/user", and "/" stays as it is.
// Parts such as ".." are not resolved.
std::string FakeE2BServer::absolute(const std::string& path) {
    std::string full = !path.empty() && path[0] == '/' ? path : "/home/user/" + path;
    std::string out;
    for (const char c : full) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Hashes the path together with the sandbox's access token, then drops the base64 padding. The
// path goes in as given, not through absolute(), so a link must be signed over the same spelling
// that it carries in its query.
std::string FakeE2BServer::signature_of(const std::string& path, const std::string& token) {
    std::string signature = vesk_core::crypto::base64_encode(vesk_core::crypto::sha256(path + ":read::" + token));
    while (!signature.empty() && signature.back() == '=') signature.pop_back();
    return "v1_" + signature;
}

// Queues an event for each live watcher of the sandbox whose directory holds the path. The caller
// must hold mutex_, as watchers_ is walked and changed here.
void FakeE2BServer::emit_locked(const std::string& sandbox_id, const std::string& path, const std::string& type) {
    const std::string target = absolute(path);
    for (auto& [id, watcher] : watchers_) {
        if (watcher.removed || watcher.sandbox_id != sandbox_id) continue;
        // The closing slash stops a watcher of /files from matching /files2/x. The root already
        // ends in one.
        const std::string prefix = watcher.dir == "/" ? "/" : watcher.dir + "/";
        if (target.rfind(prefix, 0) != 0 || target.size() == prefix.size()) continue;
        const std::string name = target.substr(prefix.size());
        // For a watcher of /files, the path /files/a/b.txt has the name "a/b.txt"; the slash in it
        // means a deeper level, which only a recursive watcher reports.
        if (!watcher.recursive && name.find('/') != std::string::npos) continue;
        watcher.pending.push_back(Json{{"name", name}, {"type", type}});
    }
}

// Stores the bytes and tells the watchers: a new file gives a create event and then a write event,
// an overwritten one just the write. The caller must hold mutex_. The parent directories are not
// added to dirs.
void FakeE2BServer::write_locked(E2BSandboxRecord& sandbox, const std::string& path, std::string bytes) {
    const std::string target = absolute(path);
    // Has to be read before the assignment, because operator[] adds the entry.
    const bool existed = sandbox.files.count(target) > 0;
    sandbox.files[target] = std::move(bytes);
    if (!existed) emit_locked(sandbox.id, target, "EVENT_TYPE_CREATE");
    emit_locked(sandbox.id, target, "EVENT_TYPE_WRITE");
}

void FakeE2BServer::install_service_routes() {
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, E2BSandboxRecord*)>;
    // Recorded, delayed, answered from fail_next when one waits; a sandbox route first
    // finds its live sandbox by header and checks the port and the access token.
    const auto serve = [this](const char* port, Handler handler) {
        // The handler is captured by value, since the server keeps the returned function long
        // after install_service_routes() has ended.
        return [this, port, handler](const httplib::Request& request, httplib::Response& response) {
            std::chrono::milliseconds delay{0};
            std::optional<Canned> canned;
            {
                // Recording comes before the delay, so requests() already shows a call that is
                // still waiting for its answer. The delay and canned answer are copied out so that
                // the lock is not held while sleeping.
                const std::lock_guard lock(mutex_);
                E2BSeenRequest seen{record_request(request), request.get_header_value("E2b-Sandbox-Id"),
                                    std::chrono::steady_clock::now()};
                seen_.push_back(std::move(seen));
                delay = delay_;
                // Looked up by the exact path, without the query.
                const auto found = canned_.find(request.path);
                if (found != canned_.end()) {
                    canned = found->second;
                    // With times at 2, the first request lowers it to 1 and the second to 0, which
                    // removes the entry, so the third reaches the route. A count of 0 or less
                    // still answers once.
                    if (--found->second.times <= 0) canned_.erase(found);
                }
            }
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            // A canned answer skips the sandbox checks and the handler, so a request that fails
            // this way changes no sandbox.
            if (canned) {
                response.status = canned->status;
                response.set_content(canned->body, "application/json");
                return;
            }
            // A null port marks a route that is not addressed to a sandbox by header. Its handler
            // gets no record and does its own check of key or signature.
            if (port == nullptr) {
                handler(request, response, nullptr);
                hostile_json_.apply(request, response);
                return;
            }
            E2BSandboxRecord* sandbox = nullptr;
            {
                const std::lock_guard lock(mutex_);
                const auto found = sandboxes_.find(request.get_header_value("E2b-Sandbox-Id"));
                // A killed sandbox keeps its record but is answered as if it did not exist.
                if (found != sandboxes_.end() && !found->second.killed) sandbox = &found->second;
                if (sandbox == nullptr) {
                    e2b_answer_error(response, 502, "unavailable", "The sandbox was not found");
                    return;
                }
                if (request.get_header_value("E2b-Sandbox-Port") != port) {
                    e2b_answer_error(response, 502, "unavailable", "Nothing listens on that port of the sandbox");
                    return;
                }
                if (request.get_header_value("X-Access-Token") != sandbox->access_token) {
                    e2b_answer_error(response, 401, "unauthenticated", "invalid access token");
                    return;
                }
            }
            handler(request, response, sandbox);
            hostile_json_.apply(request, response);
        };
    };

    server_->Post("/v2/sandboxes", serve(nullptr, [this](const httplib::Request& request, httplib::Response& response,
                                                         E2BSandboxRecord*) {
        const std::string key = request.get_header_value("X-API-KEY");
        const Json body = e2b_body_json(request);
        const std::lock_guard lock(mutex_);
        // The key is checked before the body, so a bad key gives 401 even with a malformed body.
        if (keys_.count(key) == 0) {
            e2b_answer_json(response, 401, Json{{"code", 401}, {"message", "Invalid API key"}});
            return;
        }
        if (!body.is_object() || !body.contains("templateID") || !body["templateID"].is_string()) {
            e2b_answer_json(response, 400, Json{{"code", 400}, {"message", "templateID is required"}});
            return;
        }
        E2BSandboxRecord sandbox;
        // The counter moves on even when a chosen name replaces the id, so access tokens stay
        // distinct: a first sandbox named "abc" still gets "envd-token-1".
        sandbox.id = "sbx" + std::to_string(++counter_);
        // The exchange empties next_sandbox_id_, so the chosen name serves one sandbox only.
        if (next_sandbox_id_) sandbox.id = *std::exchange(next_sandbox_id_, std::nullopt);
        sandbox.access_token = "envd-token-" + std::to_string(counter_);
        sandbox.api_key = key;
        sandbox.template_id = body["templateID"].get<std::string>();
        sandbox.lifetime = body.value("timeout", 15LL);
        // Directories present from the start; a watcher can be made only on a directory listed in
        // this set.
        sandbox.dirs = {"/", "/home", "/home/user", "/files"};
        sandbox_order_.push_back(sandbox.id);
        // The answer is built before the record is moved into the map, as the move would leave its
        // strings unspecified.
        e2b_answer_json(response, 201,
                    Json{{"sandboxID", sandbox.id},
                         {"templateID", sandbox.template_id},
                         {"clientID", "6532622b"},
                         {"envdVersion", kEnvdVersion},
                         {"envdAccessToken", sandbox.access_token},
                         {"domain", nullptr}});
        sandboxes_.emplace(sandbox.id, std::move(sandbox));
    }));

    server_->Delete(R"(/sandboxes/(.+))", serve(nullptr, [this](const httplib::Request& request,
                                                                   httplib::Response& response, E2BSandboxRecord*) {
        const std::string id = request.matches[1];
        const std::lock_guard lock(mutex_);
        const auto found = sandboxes_.find(id);
        // An unknown id gives status 404; a known one with an unaccepted key gives 401. Neither
        // counts as a kill.
        if (found == sandboxes_.end() || keys_.count(request.get_header_value("X-API-KEY")) == 0) {
            e2b_answer_json(response, found == sandboxes_.end() ? 404 : 401,
                        Json{{"code", 404}, {"message", "sandbox \"" + id + "\" not found"}});
            return;
        }
        // Repeated kills are counted as well: two deletes answer 204 and then 404, and leave kills
        // at 2. The record itself stays, so a test can still inspect it.
        ++found->second.kills;
        if (found->second.killed) {
            e2b_answer_json(response, 404, Json{{"code", 404}, {"message", "sandbox \"" + id + "\" not found"}});
            return;
        }
        found->second.killed = true;
        for (auto& [watcher_id, watcher] : watchers_) {
            // Marked rather than erased, so emit_locked() and the watcher lookup pass over them.
            if (watcher.sandbox_id == id) watcher.removed = true;
        }
        response.status = 204;
    }));

    server_->Post("/process.Process/Start", serve(kEnvdPortText, [this](const httplib::Request& request,
                                                                        httplib::Response& response,
                                                                        E2BSandboxRecord* sandbox) {
        // Five bytes is the size of the envelope header in front of the JSON, which the next step
        // cuts off.
        if (request.get_header_value("Content-Type") != "application/connect+json" || request.body.size() < 5) {
            e2b_answer_error(response, 415, "invalid_argument", "a Connect stream of JSON is expected");
            return;
        }
        // Parsing with exceptions off gives a discarded value for bad JSON, which fails
        // is_object() and leaves the command empty.
        const Json start = Json::parse(request.body.substr(5), nullptr, false);
        std::string command;
        // The command text is taken from the third of exactly three arguments. Any other count is
        // recorded as an empty command.
        if (start.is_object() && start.contains("process") && start["process"].contains("args") &&
            start["process"]["args"].size() == 3) {
            command = start["process"]["args"][2].get<std::string>();
        }
        int exit_code = 0;
        {
            const std::lock_guard lock(mutex_);
            // The command is only recorded, never run; the result depends on the exit code set by
            // the test.
            sandbox->commands.push_back(command);
            exit_code = exit_code_;
        }
        const std::string out = exit_code == 0 ? "Successfully installed\n" : "";
        const std::string err = exit_code == 0 ? "" : "ERROR: No matching distribution found\n";
        // The stream goes start, output, end, then the closing envelope. A failing command still
        // answers with HTTP 200, as its exit code travels in the end event.
        std::string body = e2b_envelope(Json{{"event", {{"start", {{"pid", 7}}}}}});
        if (!out.empty()) body += e2b_envelope(Json{{"event", {{"data", {{"stdout", vesk_core::crypto::base64_encode(out)}}}}}});
        if (!err.empty()) body += e2b_envelope(Json{{"event", {{"data", {{"stderr", vesk_core::crypto::base64_encode(err)}}}}}});
        body += e2b_envelope(Json{{"event",
                                       {{"end",
                                         {{"exitCode", exit_code},
                                          {"exited", true},
                                          {"status", "exit status " + std::to_string(exit_code)}}}}}});
        // In the Connect protocol, flag 0x02 marks the end of the stream; an empty object there
        // reports no error.
        body += e2b_envelope(Json::object(), 0x02);
        response.status = 200;
        response.set_content(body, "application/connect+json");
    }));

    server_->Post("/filesystem.Filesystem/MakeDir", serve(kEnvdPortText, [this](const httplib::Request& request,
                                                                               httplib::Response& response,
                                                                               E2BSandboxRecord* sandbox) {
        const Json body = e2b_body_json(request);
        if (!body.is_object() || !body.contains("path") || !body["path"].is_string()) {
            e2b_answer_error(response, 400, "invalid_argument", "path is required");
            return;
        }
        const std::string path = absolute(body["path"].get<std::string>());
        const std::lock_guard lock(mutex_);
        // A file in the way gives the same 409 as an existing directory.
        if (sandbox->files.count(path) > 0 || sandbox->dirs.count(path) > 0) {
            e2b_answer_error(response, 409, "already_exists", "directory already exists: " + path);
            return;
        }
        // Adds the missing parents too. For /a/b/c the loop inserts /a and /a/b, and the line
        // after it the full path. The search starts at 1 to pass the leading slash.
        for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
            sandbox->dirs.insert(path.substr(0, at));
        }
        sandbox->dirs.insert(path);
        e2b_answer_json(response, 200, Json{{"entry", {{"name", path.substr(path.rfind('/') + 1)},
                                                   {"type", "FILE_TYPE_DIRECTORY"}, {"path", path}}}});
    }));

    server_->Post("/filesystem.Filesystem/CreateWatcher", serve(kEnvdPortText, [this](const httplib::Request& request,
                                                                                     httplib::Response& response,
                                                                                     E2BSandboxRecord* sandbox) {
        const Json body = e2b_body_json(request);
        if (!body.is_object() || !body.contains("path") || !body["path"].is_string()) {
            e2b_answer_error(response, 400, "invalid_argument", "path is required");
            return;
        }
        const std::string path = absolute(body["path"].get<std::string>());
        const std::lock_guard lock(mutex_);
        // Only directories in dirs count; one that merely appears in a file's path is not found.
        if (sandbox->dirs.count(path) == 0) {
            e2b_answer_error(response, 404, "not_found", "directory not found: " + path);
            return;
        }
        // Shares its counter with the sandbox ids, so the numbers may skip but do not repeat.
        const std::string id = "watch-" + std::to_string(++counter_);
        // Starts with nothing pending, so changes made before the watcher existed are not
        // reported.
        watchers_[id] = Watcher{sandbox->id, path, body.value("recursive", false), false, {}};
        e2b_answer_json(response, 200, Json{{"watcherId", id}});
    }));

    // Takes no lock itself: callers must hold mutex_ for the lookup and for as long as they use
    // the pointer. A bad body, an unknown or removed watcher and one of another sandbox all give
    // null, so the caller sees the same 404 for each.
    const auto watcher_of = [this](const httplib::Request& request, E2BSandboxRecord* sandbox) -> Watcher* {
        const Json body = e2b_body_json(request);
        if (!body.is_object() || !body.contains("watcherId") || !body["watcherId"].is_string()) return nullptr;
        const auto found = watchers_.find(body["watcherId"].get<std::string>());
        if (found == watchers_.end() || found->second.removed || found->second.sandbox_id != sandbox->id) return nullptr;
        return &found->second;
    };
    server_->Post("/filesystem.Filesystem/GetWatcherEvents",
                  serve(kEnvdPortText, [this, watcher_of](const httplib::Request& request, httplib::Response& response,
                                                          E2BSandboxRecord* sandbox) {
                      const std::lock_guard lock(mutex_);
                      Watcher* watcher = watcher_of(request, sandbox);
                      if (watcher == nullptr) {
                          e2b_answer_error(response, 404, "not_found", "watcher not found");
                          return;
                      }
                      Json events = Json::array();
                      // Events are moved out in the order they were queued and the queue is
                      // emptied, so each poll returns only what came since the last one.
                      for (auto& event : watcher->pending) events.push_back(std::move(event));
                      watcher->pending.clear();
                      e2b_answer_json(response, 200, Json{{"events", std::move(events)}});
                  }));
    server_->Post("/filesystem.Filesystem/RemoveWatcher",
                  serve(kEnvdPortText, [this, watcher_of](const httplib::Request& request, httplib::Response& response,
                                                          E2BSandboxRecord* sandbox) {
                      const std::lock_guard lock(mutex_);
                      Watcher* watcher = watcher_of(request, sandbox);
                      if (watcher == nullptr) {
                          e2b_answer_error(response, 404, "not_found", "watcher not found");
                          return;
                      }
                      // The entry stays in watchers_ until clear(), but a second removal or a
                      // later poll gets 404.
                      watcher->removed = true;
                      e2b_answer_json(response, 200, Json::object());
                  }));

    server_->Post("/files", serve(kEnvdPortText, [this](const httplib::Request& request, httplib::Response& response,
                                                        E2BSandboxRecord* sandbox) {
        if (!request.has_param("path") || !request.has_file("file")) {
            e2b_answer_json(response, 400, Json{{"code", 400}, {"message", "a path and a multipart field file are required"}});
            return;
        }
        const std::string path = absolute(request.get_param_value("path"));
        const std::lock_guard lock(mutex_);
        // An upload reaches the watchers just as a file written by a script does.
        write_locked(*sandbox, path, request.get_file_value("file").content);
        e2b_answer_json(response, 200, Json::array({{{"name", path.substr(path.rfind('/') + 1)}, {"type", "file"}, {"path", path}}}));
    }));

    // A signed link carries no sandbox header, so the route has a null port and finds the sandbox
    // by its signature instead.
    server_->Get("/files", serve(nullptr, [this](const httplib::Request& request, httplib::Response& response,
                                                 E2BSandboxRecord*) {
        const std::string path = request.get_param_value("path");
        const std::string signature = request.get_param_value("signature");
        const std::lock_guard lock(mutex_);
        for (auto& [id, sandbox] : sandboxes_) {
            // Computes the signature with each live sandbox's token until one matches. Links to a
            // killed sandbox therefore end in the 401 below.
            if (sandbox.killed || signature_of(path, sandbox.access_token) != signature) continue;
            // Generated files are looked up first, so one of them hides a stored file with the
            // same path.
            if (const auto generated = sandbox.generated_files.find(absolute(path));
                generated != sandbox.generated_files.end()) {
                response.status = 200;
                // Only the size is passed on: the body is produced after this handler has returned
                // and the lock is gone, so it must not refer to the sandbox.
                e2b_send_generated(response, generated->second);
                return;
            }
            const auto found = sandbox.files.find(absolute(path));
            if (found == sandbox.files.end()) {
                e2b_answer_json(response, 404, Json{{"code", 404}, {"message", "file not found: " + path}});
                return;
            }
            response.status = 200;
            response.set_content(found->second, "application/octet-stream");
            return;
        }
        e2b_answer_json(response, 401, Json{{"code", 401}, {"message", "invalid signature"}});
    }));

    server_->Post("/execute", serve(kRunnerPortText, [this](const httplib::Request& request,
                                                            httplib::Response& response, E2BSandboxRecord* sandbox) {
        const Json body = e2b_body_json(request);
        if (!body.is_object() || !body.contains("code") || !body["code"].is_string()) {
            e2b_answer_json(response, 400, Json{{"code", 400}, {"message", "code is required"}});
            return;
        }
        const std::string code = body["code"].get<std::string>();
        // Code without a script keeps this empty one, and its answer is the single
        // number_of_executions line.
        E2BScript script;
        {
            const std::lock_guard lock(mutex_);
            sandbox->codes.push_back(code);
            const auto found = scripts_.find(code);
            // Copied, so the sleep and the playback are not affected when a test replaces the
            // script meanwhile.
            if (found != scripts_.end()) script = found->second;
        }
        // Slept without the lock, so other requests, such as polls for events, are answered
        // meanwhile. The files appear only after the delay.
        if (script.delay.count() > 0) std::this_thread::sleep_for(script.delay);
        std::string lines;
        {
            const std::lock_guard lock(mutex_);
            for (auto& [path, bytes] : script.files) write_locked(*sandbox, path, bytes);
            // These events are announced alone; no file is created or changed for them.
            for (const auto& [path, type] : script.events) emit_locked(sandbox->id, path, type);
            for (const auto& [path, size] : script.generated_files) {
                // Only the size is stored, so a very large file takes no memory. Both events are
                // sent each time, even if the path was already there.
                sandbox->generated_files[absolute(path)] = size;
                emit_locked(sandbox->id, path, "EVENT_TYPE_CREATE");
                emit_locked(sandbox->id, path, "EVENT_TYPE_WRITE");
            }
        }
        // One JSON object per line. dump() escapes line breaks inside the text, so a chunk with
        // several lines still fills one line of the answer. All of stdout comes before stderr,
        // whatever order a real program would mix them in.
        for (const auto& chunk : script.stdout_chunks) {
            lines += Json{{"type", "stdout"}, {"text", chunk}, {"timestamp", 1}}.dump() + "\n";
        }
        for (const auto& chunk : script.stderr_chunks) {
            lines += Json{{"type", "stderr"}, {"text", chunk}, {"timestamp", 1}}.dump() + "\n";
        }
        if (script.error) {
            Json error = *script.error;
            // Set after the copy, so it overrides a type given in the script.
            error["type"] = "error";
            lines += error.dump() + "\n";
        }
        lines += Json{{"type", "number_of_executions"}, {"execution_count", 1}}.dump() + "\n";
        response.status = 200;
        response.set_content(lines, "application/json");
    }));
}

// Registered without the serve wrapper, so these calls are not recorded, delayed or failed by what
// a test has set up. The methods they call lock mutex_ themselves, so the handlers must not hold
// it.
void FakeE2BServer::install_control_routes() {
    const auto ok = [](httplib::Response& response) { e2b_answer_json(response, 200, Json{{"ok", true}}); };
    server_->Post("/_fake/keys", [this, ok](const httplib::Request& request, httplib::Response& response) {
        add_api_key(e2b_body_json(request).value("key", ""));
        ok(response);
    });
    server_->Post("/_fake/forget-key", [this, ok](const httplib::Request& request, httplib::Response& response) {
        remove_api_key(e2b_body_json(request).value("key", ""));
        ok(response);
    });
    server_->Post("/_fake/script", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = e2b_body_json(request);
        script(body.value("code", ""), E2BScript::from_json(body.value("script", Json::object())));
        ok(response);
    });
    server_->Post("/_fake/delay", [this, ok](const httplib::Request& request, httplib::Response& response) {
        set_delay(std::chrono::milliseconds(e2b_body_json(request).value("ms", 0)));
        ok(response);
    });
    server_->Post("/_fake/fail-next", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = e2b_body_json(request);
        // Without further fields the path fails once, with status 500 and an empty JSON object as
        // its body.
        fail_next(body.value("path", ""), body.value("status", 500), body.value("body", "{}"), body.value("times", 1));
        ok(response);
    });
    server_->Get("/_fake/sandboxes", [this](const httplib::Request&, httplib::Response& response) {
        Json out = Json::array();
        // Works on copies, so the answer is built without holding the lock. Directories and
        // generated files are not listed.
        for (const auto& sandbox : sandboxes()) {
            Json files = Json::object();
            for (const auto& [path, bytes] : sandbox.files) files[path] = bytes;
            out.push_back(Json{{"id", sandbox.id}, {"api_key", sandbox.api_key}, {"template_id", sandbox.template_id},
                               {"lifetime", sandbox.lifetime}, {"killed", sandbox.killed}, {"kills", sandbox.kills},
                               {"commands", sandbox.commands}, {"codes", sandbox.codes}, {"files", files}});
        }
        e2b_answer_json(response, 200, out);
    });
    server_->Post("/_fake/clear", [this, ok](const httplib::Request&, httplib::Response& response) {
        clear();
        ok(response);
    });
}

void FakeE2BServer::add_api_key(const std::string& key) {
    const std::lock_guard lock(mutex_);
    keys_.insert(key);
}

// Creating or killing a sandbox with this key then gives 401. Sandboxes already made with it still
// answer, because their own routes check the access token instead.
void FakeE2BServer::remove_api_key(const std::string& key) {
    const std::lock_guard lock(mutex_);
    keys_.erase(key);
}

// The code must match the text sent to /execute exactly. A second script for the same code
// replaces the first.
void FakeE2BServer::script(const std::string& code, E2BScript script) {
    const std::lock_guard lock(mutex_);
    scripts_[code] = std::move(script);
}

// Holds for the service requests recorded from now on; one that is already sleeping keeps the
// delay it read.
void FakeE2BServer::set_delay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    delay_ = delay;
}

// Applies to all later commands in every sandbox until it is changed or clear() sets it back to 0.
void FakeE2BServer::set_command_exit_code(int code) {
    const std::lock_guard lock(mutex_);
    exit_code_ = code;
}

// Replaces what was set for the path instead of adding to it: two calls with times 1 before any
// request cause one failure, not two.
void FakeE2BServer::fail_next(const std::string& path, int status, std::string body, int times) {
    const std::lock_guard lock(mutex_);
    canned_[path] = Canned{status, std::move(body), times};
}

void FakeE2BServer::name_next_sandbox(std::string id) {
    const std::lock_guard lock(mutex_);
    next_sandbox_id_ = std::move(id);
}

// Places a file silently, without the events that write_locked() sends, so a test can set up
// contents that watchers do not report. An unknown sandbox id makes at() throw.
void FakeE2BServer::put_file(const std::string& sandbox_id, const std::string& path, std::string bytes) {
    const std::lock_guard lock(mutex_);
    sandboxes_.at(sandbox_id).files[absolute(path)] = std::move(bytes);
}

// Copies in order of creation, killed sandboxes included. at() relies on each id in sandbox_order_
// having a record, so the two must be filled and emptied together.
std::vector<E2BSandboxRecord> FakeE2BServer::sandboxes() const {
    const std::lock_guard lock(mutex_);
    std::vector<E2BSandboxRecord> out;
    for (const auto& id : sandbox_order_) out.push_back(sandboxes_.at(id));
    return out;
}

std::optional<E2BSandboxRecord> FakeE2BServer::sandbox(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = sandboxes_.find(id);
    if (found == sandboxes_.end()) return std::nullopt;
    return found->second;
}

std::vector<E2BSeenRequest> FakeE2BServer::requests() const {
    const std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<E2BSeenRequest> FakeE2BServer::requests_to(const std::string& path) const {
    std::vector<E2BSeenRequest> out;
    // requests() takes the lock and returns a copy, so this method takes none, and moving out of
    // the copy leaves seen_ untouched.
    for (auto& seen : requests()) {
        if (seen.request.path == path) out.push_back(std::move(seen));
    }
    return out;
}

// Drops sandboxes, scripts, failures and the request log. The keys stay as they are, and so does
// counter_, so ids handed out before are not given again to new sandboxes.
void FakeE2BServer::clear() {
    const std::lock_guard lock(mutex_);
    seen_.clear();
    scripts_.clear();
    canned_.clear();
    next_sandbox_id_.reset();
    sandboxes_.clear();
    sandbox_order_.clear();
    watchers_.clear();
    delay_ = std::chrono::milliseconds(0);
    exit_code_ = 0;
}

}  // namespace vesk_test
