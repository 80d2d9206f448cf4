#pragma once
// A relay in front of a fake service that drops one write, as a service that took a
// request, acted on it and went away before answering would. It keeps the caller's
// connections alive (whatever the fake does: each request goes on to the fake over a
// connection of its own), and passes every exchange on, except the first request whose
// request line starts with `dropped` (such as "POST /repos/octo/hello/issues"): the relay
// reads it whole and closes the caller's connection without a byte of answer. Later
// requests that match go through. It counts the connections callers opened to it and the
// times it read a matching request.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

class DroppingRelay {
public:
    // `upstream_port` 0: set by forward_to() before the first request, for a fake whose
    // settings are made with the relay's address.
    explicit DroppingRelay(std::string dropped, int upstream_port = 0);
    ~DroppingRelay();
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    void forward_to(int upstream_port) noexcept { upstream_port_ = upstream_port; }
    int port() const noexcept { return port_; }
    std::string base_url() const;
    std::size_t connections() const noexcept { return connections_.load(); }
    // Matching requests read, the dropped one included.
    std::size_t matching_reads() const noexcept { return matching_reads_.load(); }
    // The requests the dropped one's connection carried before it: 0 for a new connection,
    // more when the dropped request rode a kept-alive one.
    std::size_t carried_before_drop() const noexcept { return carried_before_drop_.load(); }

private:
    void accept_loop();
    void relay(int caller);
    // Passes the caller's requests on one by one until the dropped one or the end.
    void pass_requests(int caller);
    std::string ask_upstream(const std::string& head, const std::string& body);

    const std::string dropped_;
    std::atomic<int> upstream_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> dropped_once_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> matching_reads_{0};
    std::atomic<std::size_t> carried_before_drop_{0};
    std::mutex mutex_;
    std::vector<int> open_;  // every socket of a relayed connection, shut down on stop
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace vesk_test
