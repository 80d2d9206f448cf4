#include "fakes/x_server.hpp"

#include <httplib.h>

#include <chrono>
#include <sstream>

namespace vesk_test {
namespace {

using vesk_core::Json;

void problem(httplib::Response& response, int status, const std::string& title, const std::string& detail) {
    response.status = status;
    response.set_content(Json{{"title", title}, {"detail", detail}, {"type", "about:blank"}, {"status", status}}.dump(),
                         "application/problem+json");
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, separator)) {
        if (!piece.empty()) out.push_back(piece);
    }
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Json not_found(const std::string& kind, const std::string& parameter, const std::string& value) {
    return Json{{"value", value},
                {"detail", "Could not find " + kind + " with " + parameter + ": [" + value + "]."},
                {"title", "Not Found Error"},
                {"resource_type", kind},
                {"parameter", parameter},
                {"resource_id", value},
                {"type", "https://api.twitter.com/2/problems/resource-not-found"}};
}

Json x_control_body(const httplib::Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    return body.is_object() ? body : Json::object();
}

}  // namespace

FakeXServer::FakeXServer(bool many_workers)
    : provider([this, many_workers] {
          FakeOAuth2Options options;
          options.client_id = kClientId;
          options.client_secret = kClientSecret;
          options.authorize_path = "/i/oauth2/authorize";
          options.token_path = "/2/oauth2/token";
          options.revoke_path = "/2/oauth2/revoke";
          options.scope = kScope;
          options.require_pkce = true;
          options.require_basic_auth = true;
          options.expires_in = 7200;
          options.many_workers = many_workers;
          options.extra_routes = [this](httplib::Server& server) {
              install(server);
              install_control_routes(server);
          };
          return options;
      }()) {}

std::map<std::string, std::string> FakeXServer::settings() const {
    return {{"TWITTER_AUTH_URL", base_url() + "/i/oauth2/authorize"},
            {"TWITTER_TOKEN_URL", base_url() + "/2/oauth2/token"},
            {"TWITTER_REVOKE_TOKEN_URL", base_url() + "/2/oauth2/revoke"},
            {"TWITTER_API_URL", base_url() + "/2/"},
            {"TWITTER_CLIENT_ID", kClientId},
            {"TWITTER_CLIENT_SECRET", kClientSecret}};
}

void FakeXServer::add_user(const Json& user) {
    std::lock_guard lock(mutex_);
    users_.push_back(user);
}

void FakeXServer::add_tweet(const Json& tweet) {
    std::lock_guard lock(mutex_);
    tweets_.push_back(tweet);
}

void FakeXServer::rate_limit_next(int times) {
    std::lock_guard lock(mutex_);
    rate_limited_ = times;
}

std::vector<RecordedRequest> FakeXServer::api_requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void FakeXServer::clear_api_requests() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

std::optional<std::string> FakeXServer::caller(const httplib::Request& request, httplib::Response& response) {
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(record_request(request));
        if (rate_limited_ > 0) {
            --rate_limited_;
            problem(response, 429, "Too Many Requests", "Too Many Requests");
            return std::nullopt;
        }
    }
    if (provider.answer_canned(request.path, response)) return std::nullopt;
    const auto header = request.get_header_value("Authorization");
    auto login = header.rfind("Bearer ", 0) == 0 ? provider.access_login(header.substr(7)) : std::nullopt;
    if (!login) problem(response, 401, "Unauthorized", "Unauthorized");
    return login;
}

Json FakeXServer::user_view(const Json& user, const httplib::Request& request) const {
    Json view{{"id", user["id"]}, {"name", user["name"]}, {"username", user["username"]}};
    for (const auto& field : split(request.get_param_value("user.fields"), ',')) {
        if (user.contains(field)) view[field] = user[field];
    }
    return view;
}

Json FakeXServer::tweet_view(const Json& tweet, const httplib::Request& request) const {
    Json view{{"id", tweet["id"]}, {"text", tweet["text"]}, {"edit_history_tweet_ids", Json::array({tweet["id"]})}};
    for (const auto& field : split(request.get_param_value("tweet.fields"), ',')) {
        if (tweet.contains(field) && field != "text") view[field] = tweet[field];
    }
    return view;
}

void FakeXServer::install(httplib::Server& server) {
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        hostile_json_.prepare(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { hostile_json_.apply(request, response); });
    const auto find_user = [this](const char* member, const std::string& value) -> std::optional<Json> {
        std::lock_guard lock(mutex_);
        for (const auto& user : users_) {
            if (lower(user[member].get<std::string>()) == lower(value)) return user;
        }
        return std::nullopt;
    };

    server.Get("/2/users/me", [this, find_user](const httplib::Request& request, httplib::Response& response) {
        const auto login = caller(request, response);
        if (!login) return;
        const auto user = find_user("username", *login);
        if (!user) return problem(response, 403, "Forbidden", "The account is suspended");
        response.set_content(Json{{"data", user_view(*user, request)}}.dump(), "application/json");
    });

    const auto lookup_users = [this, find_user](const char* member, const char* parameter,
                                                const httplib::Request& request, httplib::Response& response) {
        if (!caller(request, response)) return;
        const auto values = split(request.get_param_value(parameter), ',');
        if (values.empty()) {
            return problem(response, 400, "Invalid Request", std::string("The `") + parameter + "` query parameter can not be empty");
        }
        Json data = Json::array();
        Json errors = Json::array();
        for (const auto& value : values) {
            if (const auto user = find_user(member, value)) {
                data.push_back(user_view(*user, request));
            } else {
                errors.push_back(not_found("user", parameter, value));
            }
        }
        Json answer = Json::object();
        if (!data.empty()) answer["data"] = data;
        if (!errors.empty()) answer["errors"] = errors;
        response.set_content(answer.dump(), "application/json");
    };
    server.Get("/2/users", [lookup_users](const httplib::Request& request, httplib::Response& response) {
        lookup_users("id", "ids", request, response);
    });
    server.Get("/2/users/by", [lookup_users](const httplib::Request& request, httplib::Response& response) {
        lookup_users("username", "usernames", request, response);
    });
    const auto one_user = [this, find_user](const char* member, const httplib::Request& request,
                                            httplib::Response& response) {
        if (!caller(request, response)) return;
        const std::string value = request.matches[1];
        const auto user = find_user(member, value);
        if (!user) {
            response.set_content(Json{{"errors", Json::array({not_found("user", member, value)})}}.dump(),
                                 "application/json");
            return;
        }
        response.set_content(Json{{"data", user_view(*user, request)}}.dump(), "application/json");
    };
    server.Get(R"(/2/users/by/username/(.+))", [one_user](const httplib::Request& request, httplib::Response& response) {
        one_user("username", request, response);
    });
    server.Get(R"(/2/users/(.+))", [one_user](const httplib::Request& request, httplib::Response& response) {
        one_user("id", request, response);
    });

    server.Get("/2/tweets", [this](const httplib::Request& request, httplib::Response& response) {
        if (!caller(request, response)) return;
        const auto ids = split(request.get_param_value("ids"), ',');
        if (ids.empty()) return problem(response, 400, "Invalid Request", "The `ids` query parameter can not be empty");
        Json data = Json::array();
        Json errors = Json::array();
        std::lock_guard lock(mutex_);
        for (const auto& id : ids) {
            const auto found = std::find_if(tweets_.begin(), tweets_.end(), [&](const Json& t) { return t["id"] == id; });
            if (found != tweets_.end()) {
                data.push_back(tweet_view(*found, request));
            } else {
                errors.push_back(not_found("tweet", "ids", id));
            }
        }
        Json answer = Json::object();
        if (!data.empty()) answer["data"] = data;
        if (!errors.empty()) answer["errors"] = errors;
        response.set_content(answer.dump(), "application/json");
    });

    server.Get("/2/tweets/search/recent", [this](const httplib::Request& request, httplib::Response& response) {
        if (!caller(request, response)) return;
        const std::string query = request.get_param_value("query");
        if (query.empty()) {
            response.status = 400;
            response.set_content(Json{{"errors", Json::array({{{"parameters", {{"query", Json::array({""})}}},
                                                               {"message", "The `query` query parameter can not be empty"}}})},
                                      {"title", "Invalid Request"},
                                      {"detail", "One or more parameters to your request was invalid."},
                                      {"type", "https://api.twitter.com/2/problems/invalid-request"}}
                                     .dump(),
                                 "application/json");
            return;
        }
        int max_results = 10;
        if (request.has_param("max_results")) max_results = std::atoi(request.get_param_value("max_results").c_str());
        if (max_results < 10 || max_results > 100) {
            return problem(response, 400, "Invalid Request", "The `max_results` query parameter value is not between 10 and 100");
        }
        std::lock_guard lock(mutex_);
        const auto username_of = [this](const Json& tweet) {
            for (const auto& user : users_) {
                if (user["id"] == tweet.value("author_id", Json())) return lower(user["username"].get<std::string>());
            }
            return std::string();
        };
        const auto addressed_to = [this](const Json& tweet) {
            // A reply is addressed to the author of the tweet it replies to.
            for (const auto& ref : tweet.value("referenced_tweets", Json::array())) {
                if (ref.value("type", "") != "replied_to") continue;
                for (const auto& parent : tweets_) {
                    if (parent["id"] != ref["id"]) continue;
                    for (const auto& user : users_) {
                        if (user["id"] == parent.value("author_id", Json())) return lower(user["username"].get<std::string>());
                    }
                }
            }
            return std::string();
        };
        Json data = Json::array();
        for (const auto& tweet : tweets_) {
            bool match = true;
            for (const auto& term : split(query, ' ')) {
                const auto colon = term.find(':');
                const std::string op = colon == std::string::npos ? "" : term.substr(0, colon);
                const std::string value = colon == std::string::npos ? term : term.substr(colon + 1);
                if (op == "from") match = match && username_of(tweet) == lower(value);
                else if (op == "to") match = match && addressed_to(tweet) == lower(value);
                else if (op == "conversation_id") match = match && tweet.value("conversation_id", "") == value;
                else if (op == "lang") match = match && tweet.value("lang", "") == value;
                else match = match && lower(tweet["text"].get<std::string>()).find(lower(term)) != std::string::npos;
            }
            if (match && static_cast<int>(data.size()) < max_results) data.push_back(tweet_view(tweet, request));
        }
        Json answer = Json::object();
        if (data.empty()) {
            answer["meta"] = {{"result_count", 0}};
        } else {
            answer["data"] = data;
            answer["meta"] = {{"newest_id", data.front()["id"]}, {"oldest_id", data.back()["id"]},
                              {"result_count", data.size()}};
        }
        response.set_content(answer.dump(), "application/json");
    });
}

// The operations of the test methods over HTTP, for the program.
void FakeXServer::install_control_routes(httplib::Server& server) {
    const auto ok = [](httplib::Response& response, const Json& body = Json{{"ok", true}}) {
        response.set_content(body.dump(), "application/json");
    };
    server.Post("/_fake/users", [this, ok](const httplib::Request& request, httplib::Response& response) {
        add_user(x_control_body(request).value("user", Json::object()));
        ok(response);
    });
    server.Post("/_fake/tweets", [this, ok](const httplib::Request& request, httplib::Response& response) {
        add_tweet(x_control_body(request).value("tweet", Json::object()));
        ok(response);
    });
    server.Post("/_fake/next-account", [this, ok](const httplib::Request& request, httplib::Response& response) {
        provider.set_next_account(x_control_body(request).value("username", ""));
        ok(response);
    });
    server.Post("/_fake/expire", [this, ok](const httplib::Request&, httplib::Response& response) {
        provider.expire_access_tokens();
        ok(response);
    });
    server.Post("/_fake/token-delay", [this, ok](const httplib::Request& request, httplib::Response& response) {
        provider.set_token_delay(std::chrono::milliseconds(x_control_body(request).value("ms", 0)));
        ok(response);
    });
    server.Post("/_fake/trim-token-answers", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = x_control_body(request);
        provider.trim_next_token_answers(body.value("members", std::vector<std::string>{}), body.value("times", 1));
        ok(response);
    });
    server.Post("/_fake/rate-limit", [this, ok](const httplib::Request& request, httplib::Response& response) {
        rate_limit_next(x_control_body(request).value("times", 1));
        ok(response);
    });
    server.Get("/_fake/requests", [this, ok](const httplib::Request&, httplib::Response& response) {
        Json list = Json::array();
        for (const auto& seen : api_requests()) {
            Json query = Json::array();
            for (const auto& [name, value] : seen.query) query.push_back({name, value});
            list.push_back({{"method", seen.method}, {"path", seen.path}, {"query", query},
                            {"authorization", seen.header("authorization").value_or("")}});
        }
        ok(response, Json{{"requests", list}, {"refreshes", provider.refresh_requests()}});
    });
    server.Post("/_fake/clear", [this, ok](const httplib::Request&, httplib::Response& response) {
        clear_api_requests();
        ok(response);
    });
}

}  // namespace vesk_test
