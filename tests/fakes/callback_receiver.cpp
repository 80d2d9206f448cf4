#include "fakes/callback_receiver.hpp"

#include <httplib.h>

#include "fakes/loopback_server.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk_test {

CallbackReceiver::CallbackReceiver() : server_(std::make_unique<httplib::Server>()) {
    server_->Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::chrono::milliseconds hang{0};
        int status = 200;
        {
            std::lock_guard lock(mutex_);
            received_.push_back({request.path, request.get_header_value("Content-Type"), request.body});
            auto script = scripts_.find(request.path);
            if (script != scripts_.end() && !script->second.empty()) {
                status = script->second.front();
                script->second.pop_front();
            }
            if (auto found = hangs_.find(request.path); found != hangs_.end()) hang = found->second;
        }
        arrived_.notify_all();
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] {
                return std::find(held_paths_.begin(), held_paths_.end(), request.path) == held_paths_.end();
            });
        }
        if (hang.count() > 0) std::this_thread::sleep_for(hang);
        response.status = status;
        response.set_content("{}", "application/json");
    });
    // One request per connection: a delivering process's pooled connection would otherwise
    // hold the receiver's stop for the whole keep-alive time (5 s).
    server_->set_keep_alive_max_count(1);
    port_ = serve_on_loopback(*server_, thread_, "callback receiver");
}

CallbackReceiver::~CallbackReceiver() {
    release();
    stop_loopback(*server_, thread_);
}

std::string CallbackReceiver::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void CallbackReceiver::script(const std::string& path, std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::deque<int>(statuses.begin(), statuses.end());
}

void CallbackReceiver::hang(const std::string& path, std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    hangs_[path] = duration;
}

void CallbackReceiver::hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_paths_.push_back(path);
}

void CallbackReceiver::release() {
    {
        std::lock_guard lock(mutex_);
        held_paths_.clear();
    }
    released_.notify_all();
}

std::vector<ReceivedCallback> CallbackReceiver::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<ReceivedCallback> CallbackReceiver::received(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedCallback> matching;
    for (const auto& callback : received_)
        if (callback.path == path) matching.push_back(callback);
    return matching;
}

std::size_t CallbackReceiver::count_locked(const std::string& path) const {
    if (path.empty()) return received_.size();
    std::size_t count = 0;
    for (const auto& callback : received_)
        if (callback.path == path) ++count;
    return count;
}

bool CallbackReceiver::wait_for(std::size_t count, std::chrono::milliseconds limit, const std::string& path) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return count_locked(path) >= count; });
}

}  // namespace vesk_test
