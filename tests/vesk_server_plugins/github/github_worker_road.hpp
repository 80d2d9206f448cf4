#pragma once
// The GitHub plug-in on Redis with `vesk worker` processes on the same Redis, for the
// searches' worker road: the hand-offs and the fetched entries cross through it.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "github_host.hpp"
#include "support/child_processes.hpp"
#include "support/redis_tasks.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace github_test {

class GithubWorkerRoad {
public:
    // `settings` hold for the served plug-in and the workers alike.
    explicit GithubWorkerRoad(const std::string& redis_url, const std::map<std::string, std::string>& settings = {})
        : host(settings, vesk_core::cache::CacheService::redis(redis_url)) {
        host.config->set_override("VESK_DATA_DIR", host.data_dir);  // the hand-off's sealing key
        redis_side = vesk_test::use_redis_tasks(host.config, redis_url);
        env_ = host.github.settings();
        env_["VESK_REDIS_URL"] = redis_url;
        env_["VESK_TASK_PREFIX"] = redis_side.prefix;
        env_["VESK_CALLBACK_ALLOWED_NETWORKS"] = "127.0.0.0/8";  // the workers deliver to the loopback receiver
        for (const auto& [name, value] : settings) env_[name] = value;
    }

    // Two workers; whether both answered the ping in time.
    bool start_workers() {
        using namespace std::chrono_literals;
        const std::vector<std::string> worker{"worker", "--concurrency", "4", "--data-dir", host.data_dir};
        for (int i = 0; i < 2; ++i) {
            workers_.push_back(std::make_unique<vesk_test::ChildProcess>(
                VESK_BINARY, worker, env_, logs_.str() + "/" + std::to_string(workers_.size()) + ".log"));
        }
        return vesk_test::wait_until([&] { return redis_side.app->ping(1s).size() >= 2; }, 20s);
    }
    // Kills the workers; whether no worker answers the ping any more (a killed worker's
    // pool may take a moment to follow it).
    bool stop_workers() {
        using namespace std::chrono_literals;
        workers_.clear();
        return vesk_test::wait_until([&] { return redis_side.app->ping(500ms).empty(); }, 20s);
    }

    GithubHost host;
    vesk_test::RedisTaskSide redis_side;
    // A name of this run only: the Redis database is shared with other tests, and the
    // fake's tokens (so the keys' digests) repeat between runs.
    const std::string owner = "o" + vesk_core::tasks::new_task_id().substr(0, 8);

private:
    std::map<std::string, std::string> env_;
    vesk_test::TempDir logs_;
    std::vector<std::unique_ptr<vesk_test::ChildProcess>> workers_;
};

}  // namespace github_test
