#pragma once
// A caller's callback endpoint on 127.0.0.1: records every POST and answers with the
// statuses scripted per path (200 once the script is used up). A path can be made to
// hang for a while, or to hold its answers until released, like a dead host that accepts
// and never answers. While it lives,
// VESK_CALLBACK_ALLOWED_NETWORKS opens loopback, as an operator opens an internal
// receiver (worker processes started meanwhile inherit it).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

struct ReceivedCallback {
    std::string path;
    std::string content_type;
    std::string body;
};

class CallbackReceiver {
public:
    CallbackReceiver();
    ~CallbackReceiver();
    CallbackReceiver(const CallbackReceiver&) = delete;
    CallbackReceiver& operator=(const CallbackReceiver&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    // The next POSTs to `path` answer these statuses, in order.
    void script(const std::string& path, std::vector<int> statuses);
    // POSTs to `path` wait this long before answering.
    void hang(const std::string& path, std::chrono::milliseconds duration);
    // POSTs to `path` get no answer until release() (or the receiver's end).
    void hold(const std::string& path);
    void release();

    std::vector<ReceivedCallback> received() const;
    std::vector<ReceivedCallback> received(const std::string& path) const;
    // Waits until `count` POSTs reached `path` (or any path when empty); false on time-out.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit, const std::string& path = "") const;

private:
    std::size_t count_locked(const std::string& path) const;

    ScopedEnv loopback_allowed_{"VESK_CALLBACK_ALLOWED_NETWORKS", "127.0.0.0/8,::1/128"};

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::string, std::deque<int>> scripts_;
    std::map<std::string, std::chrono::milliseconds> hangs_;
    std::vector<std::string> held_paths_;
    std::condition_variable released_;
    std::vector<ReceivedCallback> received_;
};

}  // namespace vesk_test
