/*
 * All routes are registered in the constructor as lambdas, most of them returning fixed values so
 * that a test can compare the bridge's result with a known answer. Only the background route
 * touches the plug-in's state: it queues tasks that write to the shared log under the mutex, and
 * background_log() copies that log out under the same mutex. fixture_plugin_class() supplies the
 * factory through which the loader creates the plug-in.
 */
#include "fixture_plugin.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace mcp_fixture {

using vesk_core::Json;
using vesk_server_plugins::handler::ExposedDefaultHeaders;
using vesk_server_plugins::handler::route;
using vesk_server_plugins::handler::Router;
namespace handler = vesk_server_plugins::handler;

FixturePlugin::FixturePlugin(const vesk_core::plugin::PluginContext& context) : Plugin(context) {
    Router& router = *injected<Router>();

    // Repeats the message without a separator, so "ab" with repeat 3 gives "ababab". The two
    // header values show the caller what reached the handler; a missing authorization becomes
    // null.
    router.post("/echo")(route("echo", "Gives the message back.",
                               [](const EchoRequest& request, const ExposedDefaultHeaders& headers) {
                                   std::string text;
                                   for (int i = 0; i < request.repeat; ++i) text += request.message;
                                   return Json{{"message", text},
                                               {"x_api_key", headers.x_api_key},
                                               {"authorization", headers.authorization ? Json(*headers.authorization)
                                                                                       : Json(nullptr)}};
                               }));
    // Takes the bare base model, so the route declares no fields of its own.
    router.post("/integrations")(route("add_integration", "Links an account.",
                                       [](const BaseRequestModel&) { return Json("linked"); }));
    // A GET route with a plain bool as its result, so there is no Json object to unpack.
    router.get("/integration-exists")(route("integration_exists", "Whether linked.",
                                            [](const ExposedDefaultHeaders&) { return true; }));
    // Reports whether a file came and how many attachments there were, not their content. Cover
    // and properties are accepted but do not appear in the answer.
    router.post("/upload")(route("upload", "Updates a file.", [](const UploadRequest& request) {
        return Json{{"name", request.name},
                    {"had_file", request.file.has_value()},
                    {"attachments", request.attachments.size()},
                    {"mime_type", request.mime_type ? model::to_json(*request.mime_type) : Json(nullptr)}};
    }));
    router.post("/store")(route("store", "Stores a file.", [](const StoreRequest& request) { return request.name; }));
    router.post("/sealed")(route("sealed", "Takes a nested file.", [](const NestedFileRequest&) { return 1; }));
    // The mark is applied to the route that post() has just registered, so the route stays on the
    // HTTP router.
    handler::exclude_from_mcp(router.post("/hidden")(route("hidden", "Not a tool.", [](const EchoRequest&) { return 1; })));
    handler::public_route(router.get("/public_info")(route("public_info", std::nullopt,
                                                           [](const ExposedDefaultHeaders& headers) {
                                                               return Json{{"key", headers.x_api_key}};
                                                           })));
    router.post("/redirect")(route("redirect", "Sends elsewhere.", [](const BaseRequestModel&) {
        return vesk_core::http::Response::redirect("https://example.com/next?a=1", 307);
    }));
    router.post("/stream")(route("stream", "A file download.", [](const BaseRequestModel&) {
        // The body exists only once the callback is run with a writer; the handler itself returns
        // before any content is produced.
        return vesk_core::http::Response::streamed("text/plain", [](const vesk_core::http::StreamWriter& write) {
            write("content");
        });
    }));
    router.post("/created")(route("created", "A plain response.", [](const BaseRequestModel&) {
        // Returning a Response instead of a Json value lets the handler choose the status, here
        // 201.
        return vesk_core::http::Response::json(Json{{"id", 7}}, 201);
    }));
    router.post("/pair")(route("pair", "Data and meta.", [](const BaseRequestModel&) {
        // The nested braces around fullName make items an array holding one object, not an object
        // itself. The first half of the pair is the data and the second the meta.
        return std::pair<Json, Json>(Json{{"itemCount", 2}, {"items", {{{"fullName", "a"}}}}},
                                     Json{{"nextPage", 3}});
    }));
    // The explicit return type is needed because a body that only throws would be deduced as
    // returning void.
    router.post("/fail")(route("fail", "Always fails.", [](const BaseRequestModel&) -> Json {
        throw vesk_core::NotFoundException("Nothing here.");
    }));
    router.post("/background")(route("background", "Leaves work behind.",
                                     [log = log_, this](const EchoRequest& request,
                                                        vesk_core::http::BackgroundTasks& tasks) {
                                         for (const char* step : {"first", "second"}) {
                                             // The message is copied because the request is only a
                                             // reference that need not last until the task runs.
                                             // The step is a pointer to a string literal, which
                                             // lives for the whole program. A message "hi" leaves
                                             // "hi:first" and then "hi:second" when the tasks run
                                             // in order.
                                             tasks.add_task([this, log, step, message = request.message] {
                                                 std::lock_guard lock(log_mutex_);
                                                 log->push_back(message + ":" + step);
                                             });
                                         }
                                         // Thrown after the loop, so both tasks are already queued
                                         // when the handler fails. It is a standard exception,
                                         // unlike the NotFoundException of /fail.
                                         if (request.message == "boom") throw std::runtime_error("Work refused.");
                                         return Json("queued");
                                     }));
    // The trailing names follow the lambda's parameters in order, and "item_id" matches the path
    // placeholder. Without a limit the answer holds null, which is what an empty Json() stands
    // for.
    router.post("/lookup/{item_id}")(route("lookup", "Finds an item.",
                                           [](std::string item_id, std::optional<int> limit) {
                                               return Json{{"item_id", item_id}, {"limit", limit ? Json(*limit) : Json()}};
                                           },
                                           {"item_id", "limit"}));
}

std::vector<std::string> FixturePlugin::background_log() const {
    std::lock_guard lock(log_mutex_);
    // The copy is made before the lock is released, so the caller's list does not change when
    // later tasks add entries.
    return *log_;
}

// The type index is taken from bound_handler, so the description follows the class if its handler
// type changes. Each call of the factory builds a new plug-in that the caller owns.
vesk_core::plugin::PluginClass fixture_plugin_class() {
    return vesk_core::plugin::PluginClass{
        vesk_core::plugin::PluginInfo{FixturePlugin::kName, FixturePlugin::kVersion, FixturePlugin::kDescription},
        std::type_index(typeid(FixturePlugin::bound_handler)),
        [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<FixturePlugin>(context);
        }};
}

}  // namespace mcp_fixture
