#pragma once
// A TCP proxy on a loopback port in front of a real redis-server that can lose one reply:
// the first command whose bytes hold a given marker reaches Redis and runs, and then the
// client's connection is closed before the reply is passed on, as when Redis restarts or
// the network fails at that moment. All other traffic passes unchanged, both ways.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

class LossyRedisProxy {
public:
    explicit LossyRedisProxy(int upstream_port);
    ~LossyRedisProxy();
    LossyRedisProxy(const LossyRedisProxy&) = delete;
    LossyRedisProxy& operator=(const LossyRedisProxy&) = delete;

    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_) + "/0"; }
    // The next command holding `marker` runs on Redis and its reply is lost.
    void lose_reply_of(const std::string& marker);
    // How many commands holding `marker` reached Redis so far.
    int forwarded(const std::string& marker) const;
    int connections() const noexcept { return connections_.load(); }

private:
    void accept_loop();
    void relay(int client);

    int upstream_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string marker_;
    std::vector<std::string> sent_;  // what went upstream, one entry per read
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace vesk_test
