#pragma once
// A plug-in with two routes served through the real framework (headers, API-key check,
// body model, envelope), shared by the in-process and the over-the-network benchmarks.
#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/handler.hpp"
#include "vesk_server_plugins/handler/response.hpp"

namespace vesk_bench {

namespace h = vesk_server_plugins::handler;
namespace m = vesk_server_plugins::handler::model;
using vesk_core::Json;

inline constexpr const char* kBenchKey = "bench-key";

struct ListRequest : h::BaseRequestModel {
    std::string owner;
    int per_page = 0;
    static constexpr auto fields = m::fields<h::BaseRequestModel>(
        m::field(&ListRequest::owner, "owner"), m::field(&ListRequest::per_page, "per_page").default_value(30).ge(1));
};

// A GitHub-like page of 30 items with camel-case keys.
inline Json sample_page() {
    Json items = Json::array();
    for (int i = 0; i < 30; ++i) {
        items.push_back({{"number", i},
                         {"title", "Issue number " + std::to_string(i)},
                         {"htmlUrl", "https://example.com/issues/" + std::to_string(i)},
                         {"createdAt", "2024-01-01T00:00:00Z"},
                         {"user", {{"login", "mona"}, {"avatarUrl", "https://example.com/a.png"}}},
                         {"labels", {{{"name", "bug"}, {"colorCode", "ff0000"}}}}});
    }
    return items;
}

class BenchPlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = h::HttpHandler;
    explicit BenchPlugin(const vesk_core::plugin::PluginContext& context) : Plugin(context) {
        auto& router = *injected<h::Router>();
        router.post("/list")(h::route("list", "List.", [this](const ListRequest&, const h::ExposedDefaultHeaders&) {
            return std::make_pair(page, h::PaginationMeta(1, 30, 30));
        }));
        router.get("/ping")(h::route("ping", "Ping.", [] { return Json{{"ok", true}}; }));
    }
    Json page = sample_page();
};

// The bench plug-in mounted under /connectors/bench on `app`, behind the API-key check with
// kBenchKey as the only master key.
struct PluginHost {
    explicit PluginHost(vesk_core::http::HttpApplication& target)
        : app(target), handler(app, "/connectors/", std::make_shared<h::auth::ApiKeyAuthenticationSchema>()) {
        setenv("VESK_WHITELISTED_KEYS", kBenchKey, 1);
        const vesk_core::plugin::PluginClass bench_class{
            {"bench", "1", "Bench."},
            std::type_index(typeid(h::HttpHandler)),
            [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
                return std::make_unique<BenchPlugin>(context);
            }};
        plugins = vesk_core::plugin::load_plugins({bench_class}, {}, {&handler});
    }
    vesk_core::http::HttpApplication& app;
    h::FastApiHttpHandler handler;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
};

}  // namespace vesk_bench
