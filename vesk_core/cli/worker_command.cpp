#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/host/start_files.hpp"
#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/commands.hpp"
#include "vesk_core/cli/serving_start.hpp"
#include "vesk_core/cli/store_options.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/server_settings.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/redis_worker.hpp"

namespace vesk_core::cli {
namespace {

// One task per CPU this process may run on, counted as the server counts its own.
int default_concurrency() {
    return static_cast<int>(std::min<std::size_t>(http::ServerSettings::usable_cores(), 256));
}

// SIGINT and SIGTERM are taken by one thread with sigwait, so the stop runs as normal
// code rather than inside a signal handler. A second signal ends the process at once.
class StopOnSignals {
public:
    StopOnSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);  // inherited by every thread made later
    }
    ~StopOnSignals() {
        done_ = true;
        if (waiter_.joinable()) waiter_.join();
    }

    void watch(tasks::RedisWorker& worker) {
        waiter_ = std::thread([this, &worker] {
            bool stopping = false;
            const timespec tick{0, 200'000'000};
            while (!done_) {
                const int signal = sigtimedwait(&signals_, nullptr, &tick);
                if (signal < 0) continue;
                if (stopping) {
                    log::get("vesk_core.tasks.worker")->warn("Second signal: stopping at once");
                    _exit(1);
                }
                stopping = true;
                log::get("vesk_core.tasks.worker")
                    ->info("Signal {}: finishing the running tasks, then stopping", signal);
                worker.stop();
            }
        });
    }

private:
    sigset_t signals_{};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

}  // namespace

int worker_command(const Words& words) {
    const Arguments arguments(words, with_store_options({"concurrency"}), {});
    if (!arguments.positionals().empty()) throw UsageError("worker takes no positional arguments");
    const int concurrency = arguments.int_option("concurrency", default_concurrency(), 1, 256);
    auto config = std::make_shared<ConfigService>(load_config(arguments));
    // Tasks that unseal handed-over credentials find the data folder (and so the
    // generated secret key) the way the server does.
    config->set_override("VESK_DATA_DIR", data_dir_of(arguments));
    if (const auto level = config->get_string("VESK_LOG_LEVEL")) log::configure(*level);
    // Read before anything starts, so a bad limit refuses the start at once.
    const auto server_settings = http::ServerSettings::from_config(*config);
    const auto& call_limits = server_settings.call_limits;

    const auto settings = tasks::TaskSettings::from_config(*config);
    if (!settings.redis_url) {
        throw std::runtime_error(
            "VESK_REDIS_URL is not set. Workers take their tasks from Redis; without it the server runs "
            "background work in its own process and needs no worker.");
    }
    const auto url = redis::RedisUrl::parse(*settings.redis_url);

    // The worker's key is the data folder's key file, made at the first hand-off when missing:
    // the folder is held while the worker runs, so no command removes it.
    std::optional<host::StartFiles> folder;
    if (uses_data_folder(*config, false)) folder.emplace(data_dir_of(arguments));

    StopOnSignals signals;
    // After the signal mask, so its thread never takes a signal.
    const memory::MemoryReturner memory_returner;
    auto app = tasks::make_task_app(config, host::build_cache_service(*config));
    auto options = tasks::WorkerOptions::from_settings(settings, static_cast<std::size_t>(concurrency));
    options.call_limits = call_limits;
    apply_serving_settings(server_settings, static_cast<std::size_t>(concurrency));
    http::log_server_budget(log::root(), server_settings);
    tasks::RedisWorker worker(*app, url, tasks::RedisTaskKeys(settings.prefix), options);
    signals.watch(worker);
    if (folder) folder->keep();
    worker.run();
    return 0;
}

}  // namespace vesk_core::cli
