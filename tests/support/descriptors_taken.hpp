#pragma once
// Holds every descriptor the process may still open under a lowered open-file limit, and
// gives them back (and the limit) when it ends: what a server meets when its callers and
// connections have used up `ulimit -n`. Descriptors opened before it (a kept connection)
// stay usable.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <httplib.h>

#include <string>
#include <vector>

namespace vesk_test {

class DescriptorsTaken {
public:
    explicit DescriptorsTaken(rlim_t limit = 512) {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        rlimit lowered = before_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
    }
    ~DescriptorsTaken() {
        for (const int fd : held_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    rlimit before_{};
    std::vector<int> held_;
};

// One POST to the server on 127.0.0.1:`port` while the process holds no free descriptor:
// the caller's connection is opened (and kept) before the descriptors are taken, so only
// what the server itself must open for the call meets the limit.
inline httplib::Result post_at_the_limit(int port, const std::string& path, const httplib::Headers& headers,
                                         const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_read_timeout(30, 0);
    (void)client.Get("/no/such/route");  // opens the connection the call goes on
    const DescriptorsTaken taken;
    return client.Post(path, headers, body, "application/json");
}

}  // namespace vesk_test
