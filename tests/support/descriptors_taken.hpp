#pragma once
// Holds every descriptor the process may still open under a lowered open-file limit, and
// gives them back (and the limit) when it ends: what a server meets when its callers and
// connections have used up `ulimit -n`. Descriptors opened before it (a kept connection)
// stay usable.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

// The descriptors the process holds now.
inline std::size_t open_descriptor_count() {
    std::error_code error;
    const std::filesystem::directory_iterator entries("/proc/self/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator{}));
}

// Waits (up to 2 s) until the process's descriptors have held still for 60 ms: the server's
// side of a connection whose client has just closed is closed by the server a moment later,
// and a descriptor freed so after they are taken would be the call's to open.
inline void wait_for_descriptors_to_settle() {
    std::size_t last = open_descriptor_count();
    for (int step = 0, still = 0; step < 100 && still < 3; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t now = open_descriptor_count();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

class DescriptorsTaken {
public:
    explicit DescriptorsTaken(rlim_t limit = 512) {
        wait_for_descriptors_to_settle();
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
