#include "fakes/lossy_redis_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vesk_test {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool send_all(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= sent;
    }
    return true;
}

}  // namespace

LossyRedisProxy::LossyRedisProxy(int upstream_port) : upstream_port_(upstream_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
        throw std::runtime_error("the Redis proxy cannot listen");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

LossyRedisProxy::~LossyRedisProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (auto& relay : relays_) relay.join();
}

void LossyRedisProxy::lose_reply_of(const std::string& marker) {
    std::lock_guard lock(mutex_);
    marker_ = marker;
}

int LossyRedisProxy::forwarded(const std::string& marker) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& bytes : sent_) {
        for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) ++count;
    }
    return count;
}

void LossyRedisProxy::accept_loop() {
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        ++connections_;
        relays_.emplace_back([this, client] { relay(client); });
    }
}

// Passes bytes both ways until either side closes; a marked command's reply is dropped
// together with the client's connection.
void LossyRedisProxy::relay(int client) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(upstream_port_);
    bool losing = false;
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char buffer[65536];
        while (!stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0) break;
            if (fds[0].revents) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                {
                    std::lock_guard lock(mutex_);
                    const std::string bytes(buffer, static_cast<size_t>(got));
                    sent_.push_back(bytes);
                    if (!marker_.empty() && bytes.find(marker_) != std::string::npos) {
                        losing = true;
                        marker_.clear();
                    }
                }
                if (!send_all(upstream, buffer, got)) break;
            }
            if (fds[1].revents) {
                const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                if (losing) break;  // Redis ran it; the client never hears
                if (!send_all(client, buffer, got)) break;
            }
        }
    }
    ::close(upstream);
    ::close(client);
}

}  // namespace vesk_test
