#include "vesk_server_plugins/code_interpreter/e2b/sandbox.hpp"

#include <limits>
#include <algorithm>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/code_interpreter/e2b/connect_rpc.hpp"

namespace vesk_server_plugins::code_interpreter::e2b {
namespace {

using vesk_core::Json;
namespace hc = vesk_core::http_client;

constexpr std::chrono::seconds kRequestTimeout{60};
constexpr const char* kFilesystem = "filesystem.Filesystem/";

// The text with every occurrence of `secret` masked, so no error quotes a key.
std::string without(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

// The service's words on a failed call, cut as any relayed text is; `secret` is masked
// before the cut, which could otherwise leave a part of it that no mask finds.
std::string message_of(const std::string& body, const std::string& secret = {}) {
    try {
        const Json error = vesk_core::helpers::read_json_text(body);
        if (error.is_object() && error.contains("message") && error["message"].is_string()) {
            return vesk_core::redaction::relayed_outside_text(without(error["message"].get<std::string>(), secret));
        }
    } catch (const vesk_core::helpers::UnreadableJson&) {
    }
    return vesk_core::redaction::relayed_outside_text(without(body, secret));
}

std::string text_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The proto enum name of an event type as the SDK's FilesystemEventType prints it.
std::string event_type_text(const Json& type) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"EVENT_TYPE_CREATE", "CREATE"}, {"EVENT_TYPE_WRITE", "WRITE"}, {"EVENT_TYPE_REMOVE", "REMOVE"},
        {"EVENT_TYPE_RENAME", "RENAME"}, {"EVENT_TYPE_CHMOD", "CHMOD"}};
    std::string name;
    if (type.is_string()) {
        for (const auto& [wire, member] : kNames) {
            if (type.get<std::string>() == wire) name = member;
        }
    } else if (type.is_number_integer()) {
        const auto number = type.get<long long>();
        if (number >= 1 && number <= 5) name = kNames[number - 1].second;
    }
    return name.empty() ? std::string() : "FilesystemEventType." + name;
}

std::string multipart_quote(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out;
}

}  // namespace

std::string ConnectionConfig::resolved_domain() const { return domain.value_or("e2b.app"); }

std::string ConnectionConfig::resolved_api_url() const {
    return api_url ? *api_url : "https://api." + resolved_domain();
}

std::string FilesystemEvent::text() const {
    return "FilesystemEvent(name='" + name + "', type=" + (type.empty() ? "None" : type) + ")";
}

std::string ExecutionError::text() const { return name + ": " + value + "\n" + traceback; }

WatchHandle::WatchHandle(std::shared_ptr<const Sandbox> sandbox, std::string watcher_id)
    : sandbox_(std::move(sandbox)), watcher_id_(std::move(watcher_id)) {}

std::vector<FilesystemEvent> WatchHandle::get_new_events() const { return sandbox_->watcher_events(watcher_id_); }

void WatchHandle::stop() const { sandbox_->remove_watcher(watcher_id_); }

Sandbox::Sandbox(ConnectionConfig config, std::string sandbox_id, std::string access_token, std::string domain)
    : config_(std::move(config)),
      sandbox_id_(std::move(sandbox_id)),
      access_token_(std::move(access_token)),
      domain_(std::move(domain)) {}

std::shared_ptr<Sandbox> Sandbox::create(const ConnectionConfig& config, std::chrono::seconds lifetime,
                                         const std::string& template_id) {
    hc::HttpRequest request;
    request.method = "POST";
    request.url = config.resolved_api_url() + "/v2/sandboxes";
    request.header("X-API-KEY", config.api_key);
    request.json(Json{{"templateID", template_id}, {"timeout", lifetime.count()}});
    request.timeout = kRequestTimeout;
    hc::HttpResponse response;
    try {
        response = hc::send(request);
    } catch (const hc::HttpClientError& error) {
        throw SandboxServiceError(without(std::string("Failed to create sandbox: ") + error.what(), config.api_key));
    }
    if (response.status != 201 && response.status != 200) {
        throw SandboxServiceError(without("Failed to create sandbox: " + std::to_string(response.status) + ": " +
                                              message_of(response.body, config.api_key),
                                          config.api_key));
    }
    Json answer;
    try {
        answer = vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        throw SandboxServiceError("Failed to create sandbox: the answer could not be read: " + error.message());
    }
    const std::string id = answer.is_object() ? text_member(answer, "sandboxID") : std::string();
    if (id.empty()) throw SandboxServiceError("Failed to create sandbox: the answer has no sandboxID");
    std::string domain = text_member(answer, "domain");
    if (domain.empty()) domain = config.resolved_domain();
    return std::make_shared<Sandbox>(config, id, text_member(answer, "envdAccessToken"), domain);
}

std::string Sandbox::url_for(int port) const {
    if (config_.sandbox_url) return *config_.sandbox_url;
    return "https://" + std::to_string(port) + "-" + sandbox_id_ + "." + domain_;
}

namespace {

hc::HeaderList sandbox_headers(const std::string& sandbox_id, int port, const std::string& access_token) {
    hc::HeaderList headers{{"E2b-Sandbox-Id", sandbox_id}, {"E2b-Sandbox-Port", std::to_string(port)}};
    if (!access_token.empty()) headers.emplace_back("X-Access-Token", access_token);
    return headers;
}

}  // namespace

ProcessResult Sandbox::run_command(const std::string& command, std::chrono::seconds timeout) const {
    const connect::Endpoint endpoint{url_for(kEnvdPort), sandbox_headers(sandbox_id_, kEnvdPort, access_token_)};
    const Json start{{"process", {{"cmd", "/bin/bash"}, {"args", Json::array({"-l", "-c", command})}, {"envs", Json::object()}}},
                     {"stdin", false}};
    std::vector<Json> events;
    try {
        events = connect::server_stream(endpoint, "process.Process/Start", start, timeout);
    } catch (const hc::HttpClientError& error) {
        throw SandboxServiceError(std::string("process.Process/Start failed: ") + error.what());
    }
    ProcessResult result;
    bool ended = false;
    for (const auto& message : events) {
        if (!message.is_object() || !message.contains("event") || !message["event"].is_object()) continue;
        const Json& event = message["event"];
        if (event.contains("data") && event["data"].is_object()) {
            const Json& data = event["data"];
            for (const auto* stream : {"stdout", "stderr"}) {
                if (!data.contains(stream) || !data[stream].is_string()) continue;
                const auto bytes = vesk_core::crypto::base64_decode(data[stream].get<std::string>());
                (std::string_view(stream) == "stdout" ? result.stdout_text : result.stderr_text) += bytes.value_or("");
            }
        } else if (event.contains("end") && event["end"].is_object()) {
            ended = true;
            // A zero exit code is left out of the message, as every zero is.
            const Json code = event["end"].value("exitCode", Json(0));
            const bool fits = code.is_number_integer() && code >= std::numeric_limits<int>::min() &&
                              code <= std::numeric_limits<int>::max();
            if (!fits) throw SandboxServiceError("The command ended without a whole number 'exitCode'");
            result.exit_code = code.get<int>();
        }
    }
    if (!ended) throw SandboxServiceError("The command ended without an exit status");
    if (result.exit_code != 0) {
        throw SandboxServiceError("Command exited with code " + std::to_string(result.exit_code) +
                                  " and error:\n" + vesk_core::redaction::relayed_outside_text(result.stderr_text));
    }
    return result;
}

void Sandbox::make_dir(const std::string& path) const {
    const connect::Endpoint endpoint{url_for(kEnvdPort), sandbox_headers(sandbox_id_, kEnvdPort, access_token_)};
    connect::unary(endpoint, std::string(kFilesystem) + "MakeDir", Json{{"path", path}}, kRequestTimeout, true);
}

WatchHandle Sandbox::watch_dir(const std::string& path, bool recursive) const {
    const connect::Endpoint endpoint{url_for(kEnvdPort), sandbox_headers(sandbox_id_, kEnvdPort, access_token_)};
    const Json answer = connect::unary(endpoint, std::string(kFilesystem) + "CreateWatcher",
                                       Json{{"path", path}, {"recursive", recursive}}, kRequestTimeout);
    const std::string id = text_member(answer, "watcherId");
    if (id.empty()) throw SandboxServiceError("CreateWatcher failed: the answer has no watcherId");
    return WatchHandle(shared_from_this(), id);
}

std::vector<FilesystemEvent> Sandbox::watcher_events(const std::string& watcher_id) const {
    const connect::Endpoint endpoint{url_for(kEnvdPort), sandbox_headers(sandbox_id_, kEnvdPort, access_token_)};
    const Json answer = connect::unary(endpoint, std::string(kFilesystem) + "GetWatcherEvents",
                                       Json{{"watcherId", watcher_id}}, kRequestTimeout);
    std::vector<FilesystemEvent> events;
    const auto found = answer.find("events");
    if (found == answer.end() || !found->is_array()) return events;
    for (const auto& event : *found) {
        if (!event.is_object()) continue;
        events.push_back(FilesystemEvent{text_member(event, "name"),
                                         event.contains("type") ? event_type_text(event["type"]) : std::string()});
    }
    return events;
}

void Sandbox::remove_watcher(const std::string& watcher_id) const {
    const connect::Endpoint endpoint{url_for(kEnvdPort), sandbox_headers(sandbox_id_, kEnvdPort, access_token_)};
    connect::unary(endpoint, std::string(kFilesystem) + "RemoveWatcher", Json{{"watcherId", watcher_id}},
                   kRequestTimeout);
}

void Sandbox::write_file(const std::string& path, const std::string& bytes) const {
    const std::string boundary = "----vesk" + vesk_core::crypto::hex_encode(vesk_core::crypto::random_bytes(12));
    hc::HttpRequest request;
    request.method = "POST";
    request.url = hc::with_query(url_for(kEnvdPort) + "/files", {{"path", path}});
    request.headers = sandbox_headers(sandbox_id_, kEnvdPort, access_token_);
    request.header("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                   multipart_quote(path) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
                   boundary + "--\r\n";
    request.timeout = kRequestTimeout;
    const auto response = hc::send(request);
    if (response.status != 200) {
        throw SandboxServiceError("Failed to write " + path + ": " + std::to_string(response.status) + ": " +
                                  message_of(response.body));
    }
}

Execution Sandbox::run_code(const std::string& code, std::chrono::seconds timeout) const {
    hc::HttpRequest request;
    request.method = "POST";
    request.url = url_for(kCodeRunnerPort) + "/execute";
    request.headers = sandbox_headers(sandbox_id_, kCodeRunnerPort, access_token_);
    request.json(Json{{"code", code}});
    request.timeout = timeout;
    hc::HttpResponse response;
    const auto began = std::chrono::steady_clock::now();
    try {
        response = hc::send(request);
    } catch (const hc::HttpClientError& error) {
        if (std::chrono::steady_clock::now() - began >= timeout) {
            throw SandboxServiceError("Execution timed out after " + std::to_string(timeout.count()) + " seconds");
        }
        throw SandboxServiceError(std::string("The code runner could not be reached: ") + error.what());
    }
    if (response.status != 200) {
        throw SandboxServiceError("The code runner answered " + std::to_string(response.status) + ": " +
                                  message_of(response.body));
    }
    // The runner streams a run's lines and closes the stream when the run ends; every run
    // it took holds its `number_of_executions` line, and one it could not take an `error`.
    // An answer with neither (empty, `null`, `{}`) ran nothing and is no success.
    const auto ends_run = [](const Json& line) {
        if (!line.is_object()) return false;
        const std::string type = text_member(line, "type");
        return type == "number_of_executions" || type == "error";
    };
    const auto lines = hc::read_answer_lines(response, ends_run, [](const hc::AnswerFault& fault) {
        if (fault.kind == hc::AnswerFault::Kind::unreadable) {
            throw SandboxServiceError("The code runner sent a line that could not be read: " + fault.error->message());
        }
        throw SandboxServiceError("The code runner answered " + std::to_string(fault.status) +
                                  " without the run: neither its execution count nor an error");
    });
    Execution execution;
    for (const Json& message : lines) {
        if (!message.is_object()) continue;
        const std::string type = text_member(message, "type");
        if (type == "stdout") execution.stdout_chunks.push_back(text_member(message, "text"));
        else if (type == "stderr") execution.stderr_chunks.push_back(text_member(message, "text"));
        else if (type == "error") {
            std::string traceback = text_member(message, "traceback");
            execution.error = ExecutionError{text_member(message, "name"), text_member(message, "value"), traceback};
        }
    }
    return execution;
}

std::string Sandbox::download_url(const std::string& path) const {
    std::vector<std::pair<std::string, std::string>> query{{"path", path}};
    if (!access_token_.empty()) {
        // "v1_" + base64(sha256("<path>:read:<user>:<token>")) without padding; no user.
        std::string signature = vesk_core::crypto::base64_encode(vesk_core::crypto::sha256(path + ":read::" + access_token_));
        while (!signature.empty() && signature.back() == '=') signature.pop_back();
        query.emplace_back("signature", "v1_" + signature);
    }
    return hc::with_query(url_for(kEnvdPort) + "/files", query);
}

std::optional<std::string> Sandbox::download(const std::string& url, std::chrono::seconds timeout, long& status,
                                             std::size_t max_bytes) const {
    hc::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = timeout;
    request.max_response_bytes = std::min(config_.max_download_bytes, max_bytes);
    auto response = hc::send(request);
    status = response.status;
    if (response.status != 200) return std::nullopt;
    return std::move(response.body);
}

void Sandbox::kill() const {
    hc::HttpRequest request;
    request.method = "DELETE";
    request.url = config_.resolved_api_url() + "/sandboxes/" + hc::path_segment("sandbox_id", sandbox_id_);
    request.header("X-API-KEY", config_.api_key);
    request.timeout = kRequestTimeout;
    hc::HttpResponse response;
    try {
        response = hc::send(request);
    } catch (const hc::HttpClientError& error) {
        throw SandboxServiceError(without(std::string("Failed to kill sandbox: ") + error.what(), config_.api_key));
    }
    if (response.status != 204 && response.status != 200) {
        throw SandboxServiceError(without("Failed to kill sandbox: " + std::to_string(response.status) + ": " +
                                              message_of(response.body, config_.api_key),
                                          config_.api_key));
    }
}

}  // namespace vesk_server_plugins::code_interpreter::e2b
