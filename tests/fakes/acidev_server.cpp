#include "fakes/acidev_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <functional>

#include "fakes/loopback_server.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

void answer_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void answer_hub_error(httplib::Response& response, int status, const std::string& error) {
    answer_json(response, status, Json{{"error", error}});
}

// One page of `items` by `limit` and `offset`; false (answered 422) for a bad limit. An
// endless list fills every page with `made(n)` for the n-th item past `items` (kFresh) or
// for the same n on every page (kRepeated).
bool page_of(const httplib::Request& request, httplib::Response& response, const std::vector<Json>& items,
             FakeAcidevServer::EndlessLists endless = FakeAcidevServer::EndlessLists::kOff,
             const std::function<Json(std::size_t)>& made = {}) {
    std::size_t limit = 100;
    std::size_t offset = 0;
    try {
        if (request.has_param("limit")) limit = std::stoul(request.get_param_value("limit"));
        if (request.has_param("offset")) offset = std::stoul(request.get_param_value("offset"));
    } catch (const std::exception&) {
        answer_hub_error(response, 422, "limit and offset must be whole numbers");
        return false;
    }
    if (limit < 1 || limit > 1000) {
        answer_hub_error(response, 422, "limit must be between 1 and 1000");
        return false;
    }
    Json page = Json::array();
    if (endless != FakeAcidevServer::EndlessLists::kOff) {
        const std::size_t first = endless == FakeAcidevServer::EndlessLists::kFresh ? offset : 0;
        for (std::size_t n = first; n < first + limit; ++n) page.push_back(made(n));
        answer_json(response, 200, page);
        return true;
    }
    for (std::size_t i = offset; i < items.size() && i < offset + limit; ++i) page.push_back(items[i]);
    answer_json(response, 200, page);
    return true;
}

std::string app_of_function(const std::string& name) { return name.substr(0, name.find("__")); }

}  // namespace

FakeAcidevServer::FakeAcidevServer() : server_(std::make_unique<httplib::Server>()) {
    // One request per connection, so stopping never waits on a kept-alive client.
    server_->set_keep_alive_max_count(1);
    install_routes();
    port_ = serve_on_loopback(*server_, thread_, "fake ACI.dev hub");
}

FakeAcidevServer::~FakeAcidevServer() { stop_loopback(*server_, thread_); }

std::string FakeAcidevServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

std::map<std::string, std::string> FakeAcidevServer::settings() const {
    return {{"ACIDEV_BASE_URL", base_url()}, {"ACIDEV_API_KEY", kApiKey}};
}

void FakeAcidevServer::add_app(const std::string& app_name, std::vector<std::string> security_schemes, bool configured) {
    std::lock_guard lock(mutex_);
    apps_.push_back(Json{{"name", app_name}, {"description", "The " + app_name + " app"},
                         {"security_schemes", security_schemes}});
    if (configured) configured_.push_back(app_name);
}

void FakeAcidevServer::add_function(const std::string& app_name, Json function) {
    std::lock_guard lock(mutex_);
    functions_.emplace_back(app_name, std::move(function));
}

void FakeAcidevServer::fail_execution(const std::string& function_name, const std::string& error) {
    std::lock_guard lock(mutex_);
    failures_[function_name] = error;
}

void FakeAcidevServer::fail_all(int status, const std::string& error) {
    std::lock_guard lock(mutex_);
    fail_status_ = status;
    fail_error_ = error;
}

void FakeAcidevServer::fail_deletes(bool fail) {
    std::lock_guard lock(mutex_);
    fail_deletes_ = fail;
}

void FakeAcidevServer::endless_lists(EndlessLists mode) {
    std::lock_guard lock(mutex_);
    endless_ = mode;
}

std::string FakeAcidevServer::add_linked_account(const std::string& app_name, const std::string& owner,
                                                 std::optional<Json> credentials, std::optional<std::string> given_id) {
    std::lock_guard lock(mutex_);
    ++counter_;
    const std::string id = given_id.value_or("la-" + std::to_string(counter_));
    accounts_.push_back(Json{{"id", id}, {"app_name", app_name}, {"linked_account_owner_id", owner},
                             {"security_scheme", credentials ? "oauth2" : "no_auth"}, {"enabled", true},
                             {"security_credentials", credentials ? *credentials : Json::object()}});
    return id;
}

void FakeAcidevServer::drop_linked_account(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(accounts_, [&](const Json& account) { return account["id"] == id; });
}

std::vector<Json> FakeAcidevServer::linked_accounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

std::vector<RecordedRequest> FakeAcidevServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<RecordedRequest> FakeAcidevServer::requests_to(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& request : requests()) {
        if (request.path == path) out.push_back(std::move(request));
    }
    return out;
}

void FakeAcidevServer::serve_control_routes() {
    const auto body_of = [](const httplib::Request& request) { return Json::parse(request.body, nullptr, false); };
    server_->Post("/_fake/apps", [this, body_of](const httplib::Request& request, httplib::Response& response) {
        const Json body = body_of(request);
        add_app(body.at("app_name"), body.at("security_schemes").get<std::vector<std::string>>());
        answer_json(response, 200, Json::object());
    });
    server_->Post("/_fake/functions", [this, body_of](const httplib::Request& request, httplib::Response& response) {
        const Json body = body_of(request);
        add_function(body.at("app_name"), body.at("function"));
        answer_json(response, 200, Json::object());
    });
    server_->Post("/_fake/fail-execution", [this, body_of](const httplib::Request& request,
                                                           httplib::Response& response) {
        const Json body = body_of(request);
        fail_execution(body.at("function"), body.at("error"));
        answer_json(response, 200, Json::object());
    });
    server_->Get("/_fake/accounts", [this](const httplib::Request&, httplib::Response& response) {
        answer_json(response, 200, Json(linked_accounts()));
    });
}

void FakeAcidevServer::install_routes() {
    // Recorded once the body has been read (before the answer is written).
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(record_request(request));
        }
        hostile_json_.apply(request, response);
    });
    // Every API call: the key and a scripted outage checked first.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        hostile_json_.prepare(request);
        std::lock_guard lock(mutex_);
        if (request.path.rfind("/v1/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
        if (request.get_header_value("X-API-KEY") != kApiKey) {
            answer_hub_error(response, 401, "Invalid API key");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fail_status_ != 0) {
            answer_hub_error(response, fail_status_, fail_error_);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Get("/v1/app-configurations", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        std::vector<Json> items;
        for (const auto& app : configured_) items.push_back(Json{{"app_name", app}, {"security_scheme", "oauth2"}, {"enabled", true}});
        page_of(request, response, items, endless_, [](std::size_t n) {
            return Json{{"app_name", "ENDLESS_" + std::to_string(n)}, {"security_scheme", "no_auth"}, {"enabled", true}};
        });
    });
    server_->Get(R"(/v1/apps/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const std::string name = httplib::detail::decode_url(request.matches[1], false);
        for (const auto& app : apps_) {
            if (app["name"] == name) return answer_json(response, 200, app);
        }
        answer_hub_error(response, 404, "App not found: " + name);
    });
    server_->Get("/v1/functions/search", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        std::set<std::string> wanted;
        for (std::size_t i = 0; i < request.get_param_value_count("app_names"); ++i) {
            wanted.insert(request.get_param_value("app_names", i));
        }
        std::vector<Json> items;
        for (const auto& [app, function] : functions_) {
            if (wanted.empty() || wanted.count(app)) {
                items.push_back(Json{{"name", function.at("name")},
                                     {"description", function.value("description", Json(""))},
                                     {"input_schema", function.value("input_schema", Json::object())}});
            }
        }
        page_of(request, response, items, endless_, [](std::size_t n) {
            return Json{{"name", "ENDLESS__FUNCTION_" + std::to_string(n)}, {"description", "One more."},
                        {"input_schema", Json::object()}};
        });
    });
    server_->Post(R"(/v1/functions/(.+)/execute)", [this](const httplib::Request& request,
                                                              httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const std::string name = httplib::detail::decode_url(request.matches[1], false);
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("linked_account_owner_id")) {
            return answer_hub_error(response, 422, "linked_account_owner_id is required");
        }
        const bool known = std::any_of(functions_.begin(), functions_.end(),
                                       [&](const auto& entry) { return entry.second["name"] == name; });
        if (!known) return answer_hub_error(response, 404, "Function not found: " + name);
        const bool linked = std::any_of(accounts_.begin(), accounts_.end(), [&](const Json& account) {
            return account["app_name"] == app_of_function(name) &&
                   account["linked_account_owner_id"] == body["linked_account_owner_id"];
        });
        if (!linked) return answer_hub_error(response, 404, "Linked account not found");
        if (const auto failure = failures_.find(name); failure != failures_.end()) {
            return answer_json(response, 200, Json{{"success", false}, {"data", nullptr}, {"error", failure->second}});
        }
        answer_json(response, 200,
                    Json{{"success", true},
                         {"data", {{"function", name}, {"input", body.value("function_input", Json())}}},
                         {"error", nullptr}});
    });
    server_->Get("/v1/linked-accounts", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        Json list = Json::array();
        for (const auto& account : accounts_) {
            if (request.has_param("app_name") && account["app_name"] != request.get_param_value("app_name")) continue;
            if (request.has_param("linked_account_owner_id") &&
                account["linked_account_owner_id"] != request.get_param_value("linked_account_owner_id")) {
                continue;
            }
            Json shown = account;
            shown.erase("security_credentials");
            list.push_back(std::move(shown));
        }
        answer_json(response, 200, list);
    });
    server_->Post("/v1/linked-accounts/no-auth", [this](const httplib::Request& request, httplib::Response& response) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("app_name") || !body.contains("linked_account_owner_id")) {
            return answer_hub_error(response, 422, "app_name and linked_account_owner_id are required");
        }
        const std::string id = add_linked_account(body["app_name"], body["linked_account_owner_id"]);
        answer_json(response, 200, Json{{"id", id}, {"app_name", body["app_name"]},
                                        {"linked_account_owner_id", body["linked_account_owner_id"]}});
    });
    server_->Get("/v1/linked-accounts/oauth2", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        for (const char* name : {"app_name", "linked_account_owner_id", "after_oauth2_link_redirect_url"}) {
            if (!request.has_param(name)) return answer_hub_error(response, 422, std::string(name) + " is required");
        }
        const std::string consent = "consent-" + std::to_string(++counter_);
        pending_[consent] = Json{{"app_name", request.get_param_value("app_name")},
                                 {"owner", request.get_param_value("linked_account_owner_id")},
                                 {"redirect", request.get_param_value("after_oauth2_link_redirect_url")}};
        answer_json(response, 200, Json{{"url", "http://127.0.0.1:" + std::to_string(port_) + "/consent/" + consent}});
    });
    server_->Get(R"(/v1/linked-accounts/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const std::string id = httplib::detail::decode_url(request.matches[1], false);
        for (const auto& account : accounts_) {
            if (account["id"] == id) return answer_json(response, 200, account);
        }
        answer_hub_error(response, 404, "Linked account not found: " + id);
    });
    server_->Delete(R"(/v1/linked-accounts/([^/]+))", [this](const httplib::Request& request,
                                                              httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (fail_deletes_) return answer_hub_error(response, 500, "Deletion is down");
        const std::string id = httplib::detail::decode_url(request.matches[1], false);
        const auto before = accounts_.size();
        std::erase_if(accounts_, [&](const Json& account) { return account["id"] == id; });
        if (accounts_.size() == before) return answer_hub_error(response, 404, "Linked account not found: " + id);
        answer_json(response, 200, Json::object());
    });
    // The consent page, reached by the user's browser without the API key.
    server_->Get(R"(/consent/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        Json pending;
        std::string token;
        {
            std::lock_guard lock(mutex_);
            const auto found = pending_.find(request.matches[1]);
            if (found == pending_.end()) return answer_hub_error(response, 404, "Unknown consent");
            pending = found->second;
            pending_.erase(found);
            token = "token-" + std::to_string(++counter_);
        }
        add_linked_account(pending["app_name"], pending["owner"], Json{{"access_token", token}});
        response.status = 302;
        response.set_header("Location", pending["redirect"].get<std::string>());
    });
}

}  // namespace vesk_test
