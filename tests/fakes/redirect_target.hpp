#pragma once
// Another host on 127.0.0.1 that a redirect may name: every request, of any method and
// path, is recorded and answered 200 with {"taken": true}, so a test can tell both whether
// a redirect was followed and what the follower brought along.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/recorded_request.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

class RedirectTarget {
public:
    RedirectTarget();
    ~RedirectTarget();
    RedirectTarget(const RedirectTarget&) = delete;
    RedirectTarget& operator=(const RedirectTarget&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    std::vector<RecordedRequest> requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> seen_;
};

}  // namespace vesk_test
