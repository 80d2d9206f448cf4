#include "silent_postgres.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace vesk_sql_test {
namespace {

void put32(std::string& out, std::uint32_t value) {
    const std::uint32_t net = htonl(value);
    out.append(reinterpret_cast<const char*>(&net), 4);
}

std::string message(char type, const std::string& body) {
    std::string out(1, type);
    put32(out, static_cast<std::uint32_t>(body.size() + 4));
    return out + body;
}

// Reads exactly n bytes unless the peer goes away or the server stops.
bool read_exact(int fd, char* buffer, std::size_t n, const std::atomic<bool>& stopping) {
    std::size_t got = 0;
    while (got < n) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) {
            if (stopping) return false;
            continue;
        }
        const ssize_t r = ::recv(fd, buffer + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::uint32_t get32(const char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return ntohl(value);
}

}  // namespace

SilentPostgres::SilentPostgres(bool answer_login) : answer_login_(answer_login) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) clients_.emplace_back([this, client] { serve(client); });
        }
    });
}

SilentPostgres::~SilentPostgres() {
    stopping_ = true;
    acceptor_.join();
    for (auto& client : clients_) client.join();
    ::close(listener_);
}

void SilentPostgres::serve(int client) {
    char header[8];
    if (answer_login_) {
        // Startup packets, the first possibly a TLS request answered with "N".
        for (;;) {
            if (!read_exact(client, header, 8, stopping_)) break;
            const std::uint32_t length = get32(header);
            const std::uint32_t code = get32(header + 4);
            std::string rest(length > 8 ? length - 8 : 0, '\0');
            if (!rest.empty() && !read_exact(client, rest.data(), rest.size(), stopping_)) break;
            if (code == 80877103 || code == 80877104) {
                ::send(client, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            std::string reply = message('R', std::string(4, '\0'));
            reply += message('S', std::string("server_version\0" "15.0\0", 20));
            reply += message('Z', "I");
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            // The session set-up query is answered; everything after it is not.
            char type[5];
            if (read_exact(client, type, 5, stopping_)) {
                std::string query(get32(type + 1) - 4, '\0');
                if (read_exact(client, query.data(), query.size(), stopping_)) {
                    const std::string done = message('C', std::string("SET\0", 4)) + message('Z', "I");
                    ::send(client, done.data(), done.size(), MSG_NOSIGNAL);
                }
            }
            break;
        }
    }
    char sink[4096];
    while (!stopping_) {
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0 && ::recv(client, sink, sizeof sink, 0) <= 0) break;
    }
    ::close(client);
}

}  // namespace vesk_sql_test
