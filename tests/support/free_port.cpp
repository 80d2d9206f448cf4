#include "support/free_port.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <set>

namespace vesk_test {
namespace {

constexpr int lowest_chosen_port = 10000;

int ephemeral_range_start() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    range >> low;
    return low > 0 ? low : 32768;
}

// Binds to `port` (0 for the kernel's choice) and answers the port bound, or 0.
int bound_port(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    int bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) bound = ntohs(address.sin_port);
    }
    ::close(fd);
    return bound;
}

}  // namespace

int unused_loopback_port() {
    static std::mutex guard;
    static std::set<int> handed_out;
    static std::mt19937 pick{std::random_device{}()};
    const std::lock_guard lock(guard);
    const int high = ephemeral_range_start();
    if (high - lowest_chosen_port >= 1000) {
        std::uniform_int_distribution<int> ports(lowest_chosen_port, high - 1);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int port = ports(pick);
            if (handed_out.count(port) == 0 && bound_port(port) == port) {
                handed_out.insert(port);
                return port;
            }
        }
    }
    for (;;) {
        const int port = bound_port(0);
        if (port != 0 && handed_out.insert(port).second) return port;
    }
}

}  // namespace vesk_test
