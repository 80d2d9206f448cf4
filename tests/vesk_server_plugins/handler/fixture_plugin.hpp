/*
 * Each handler is put on the injected router inside FixturePlugin's constructor, so building the
 * plug-in is all it takes to make its routes exist. The request structs carry a static fields
 * table that ties each member to its JSON name, default and range, and the handlers receive them
 * already filled in. Tests watch what ran through atomic counters and flags rather than through
 * the answers alone. fixture_class() packs the name, the handler type and a factory into the form
 * that load_plugins takes.
 */
#pragma once
// A small plug-in whose routes exercise every road through the framework: envelope
// forms, public and protected routes, files, redirects, streams, path and query values,
// background work and errors. Tests load it with load_plugins; it is not registered with
// the host's registry.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/authentication/verify_client_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/handler.hpp"
#include "vesk_server_plugins/handler/response.hpp"

namespace vesk_test::fixture {

namespace h = vesk_server_plugins::handler;
namespace m = vesk_server_plugins::handler::model;
using vesk_core::Json;

struct EchoRequest : h::BaseRequestModel {
    std::string name;
    int count = 0;
    static constexpr const char* model_description = "Echo request.";
    // The table sets the default of 1 and the range 1 to 5 for parsed requests. An EchoRequest
    // built directly in C++ bypasses it and starts with count 0, for which echo returns an empty
    // itemList.
    static constexpr auto fields = m::fields<h::BaseRequestModel>(
        m::field(&EchoRequest::name, "name").description("Who is greeted."),
        m::field(&EchoRequest::count, "count").default_value(1).ge(1).le(5).description("How often."));
};

struct UploadRequest : h::BaseRequestModel {
    std::string title;
    h::InputFile file;
    // Left out and empty are two different inputs here, yet upload answers both with an empty
    // attachments array.
    std::optional<std::vector<h::InputFile>> attachments;
    static constexpr auto fields = m::fields<h::BaseRequestModel>(
        m::field(&UploadRequest::title, "title"), m::field(&UploadRequest::file, "file"),
        m::field(&UploadRequest::attachments, "attachments"));
};

// Accepts exactly "client-key" and counts how often it was asked.
class CountingClients : public vesk_core::authentication::VerifyClientService {
public:
    bool is_api_key_valid(const std::string& api_key) const override {
        // The count goes up before the comparison, so refused keys are counted as well as the
        // accepted one.
        ++calls;
        return api_key == "client-key";
    }
    // Mutable because the check is a const method, atomic because requests may ask from several
    // threads.
    mutable std::atomic<int> calls{0};
};

// Several routes keep a raw this, so the plug-in must outlive every request that can still reach
// them.
class FixturePlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = h::HttpHandler;
    static constexpr const char* kName = "fixture";
    static constexpr const char* kVersion = "1.0";
    static constexpr const char* kDescription = "Test fixture.";

    explicit FixturePlugin(const vesk_core::plugin::PluginContext& context) : Plugin(context) {
        // The pointer is dereferenced at once, so the context must already offer a Router when the
        // plug-in is built.
        auto& router = *injected<h::Router>();
        router.post("/echo")(h::route("echo", "Echo the caller's name.", &FixturePlugin::echo, this));
        // public_route takes what the registering call returns, so the mark is set on a route that
        // is already on the router.
        h::public_route(router.get("/open")(h::route("open", "A route without key.", &FixturePlugin::open, this)));
        router.post("/upload")(h::route("upload", "Store a file.", &FixturePlugin::upload, this));
        // This route has no description at all (nullopt), while /stream below has an empty one;
        // the two cases are distinct inputs to route().
        router.get("/redirect")(h::route("redirect", std::nullopt, [] {
            return vesk_core::http::Response::redirect("https://example.com/next", 307);
        }));
        router.get("/stream")(h::route("stream", "", [] {
            return vesk_core::http::Response::streamed("text/plain", [](const vesk_core::http::StreamWriter& write) {
                write("chunk-1;");
                write("chunk-2");
            });
        }));
        router.post("/created")(h::route("created", "Made.", [] {
            return vesk_core::http::Response::plain(R"({"createdId": 7})", 201, "application/json");
        }));
        // C++ keeps no parameter names, so the list after the lambda supplies them in the order of
        // its signature; "item_id" must also match the placeholder in the path. For /items/5
        // without q the handler returns itemId 5 and q null.
        router.get("/items/{item_id}")(h::route(
            "get_item", "One item.",
            [](int item_id, std::optional<std::string> q, const h::ExposedDefaultHeaders&) {
                return Json{{"itemId", item_id}, {"q", q ? Json(*q) : Json(nullptr)}};
            },
            {"item_id", "q", "headers"}));
        router.post("/later")(h::route("later", "Work after the answer.", [this](vesk_core::http::BackgroundTasks& tasks) {
            // The task only sets the flag, and the handler reads it when building its answer.
            // Nothing resets the flag, so queued is false until a first task has run and true from
            // then on.
            tasks.add_task([this] { ran_later = true; });
            return Json{{"queued", ran_later.load()}};
        }));
        // The lambda holds nothing but a throw, so without the explicit return type it would be
        // deduced as void.
        router.post("/fail")(h::route("fail", "Always fails.", []() -> Json {
            throw vesk_core::NotFoundException("Nothing here.");
        }));
    }

    // Returns data and meta as a pair. With count 2 the itemList holds itemId 0 and 1. The counter
    // moves only when this body runs, so a request turned away earlier leaves it unchanged.
    std::pair<Json, Json> echo(const EchoRequest& request, const h::ExposedDefaultHeaders& headers) {
        ++echo_calls;
        Json items = Json::array();
        for (int i = 0; i < request.count; ++i) items.push_back(Json{{"itemId", i}, {"secretValue", "s"}});
        return {Json{{"userName", request.name}, {"itemList", items}, {"apiKey", headers.x_api_key}},
                Json{{"nextCursor", "abc"}}};
    }

    Json open(const h::ExposedDefaultHeaders& headers) { return Json{{"userAgent", headers.user_agent.value_or("")}}; }

    Json upload(const UploadRequest& request) {
        Json attachments = Json::array();
        // value_or returns its own vector by value, and the range-for keeps that temporary alive
        // for the whole loop.
        for (const auto& file : request.attachments.value_or(std::vector<h::InputFile>{})) {
            attachments.push_back(std::string(file.content()));
        }
        return Json{{"title", request.title},
                    {"filename", request.file.filename().value_or("")},
                    {"size", request.file.size().value_or(0)},
                    {"contentType", request.file.content_type().value_or("")},
                    {"content", std::string(request.file.content())},
                    {"attachments", attachments}};
    }

    std::atomic<int> echo_calls{0};
    std::atomic<bool> ran_later{false};
};

// Inline because the definition sits in a header that several test sources may include.
inline vesk_core::plugin::PluginClass fixture_class() {
    return vesk_core::plugin::PluginClass{
        {FixturePlugin::kName, FixturePlugin::kVersion, FixturePlugin::kDescription},
        std::type_index(typeid(h::HttpHandler)),
        [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<FixturePlugin>(context);
        }};
}

}  // namespace vesk_test::fixture
