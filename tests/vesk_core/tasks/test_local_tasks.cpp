// The in-process engine, what runs when no Redis is configured, where it differs from the
// Redis engine (what both do alike: test_task_engine_contract.cpp).
#include <gtest/gtest.h>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"

namespace {

using namespace std::chrono_literals;

TEST(LocalTasks, PingFindsNoWorkerSoCallersRunTheWorkThemselves) {
    vesk_core::tasks::TaskApp app(std::make_shared<vesk_core::ConfigService>(), vesk_core::cache::CacheService::in_memory(),
                                  std::make_unique<vesk_core::tasks::LocalEngine>(4));
    EXPECT_TRUE(app.ping(3s).empty());
}

TEST(TaskAppFactory, ChoosesTheEngineFromTheSettingsAndBecomesTheCurrentApp) {
    vesk_core::tasks::TaskRegistry registry;
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("VESK_REDIS_URL", "");
    auto app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_EQ(app->engine().describe(), "in-process");
    EXPECT_EQ(registry.current_app(), app);
    app.reset();
    // Held weakly: once its owner lets go there is no current app to send through.
    EXPECT_THROW(registry.current_app(), std::runtime_error);

    config->set_override("VESK_REDIS_URL", "redis://127.0.0.1:1/2");
    app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_NE(app->engine().describe().find("redis://127.0.0.1:1/2"), std::string::npos);

    config->set_override("VESK_TASK_VISIBILITY_TIMEOUT", "0");
    EXPECT_THROW(vesk_core::tasks::make_task_app(config, nullptr, registry), std::runtime_error);
}

}  // namespace
