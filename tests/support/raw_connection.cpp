#include "support/raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vesk_test {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there within the time left: >0 bytes appended, 0 closed, -1 nothing yet.
int read_some(int fd, std::string& into, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0) return -1;
    char buffer[16384];
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    into.append(buffer, static_cast<std::size_t>(n));
    return 1;
}

}  // namespace

int connect_to_loopback(int port, int receive_buffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

RawConnection::RawConnection(int port) : fd_(connect_to_loopback(port)) {}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

bool RawConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawConnection::read_until_closed(std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && read_some(fd_, received, deadline) != 0) {
    }
    return received;
}

std::string RawConnection::read_until(const std::string& text, std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && received.find(text) == std::string::npos) {
        if (read_some(fd_, received, deadline) == 0) break;
    }
    return received;
}

bool RawConnection::closed_within(std::chrono::milliseconds limit) {
    std::string ignored;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (read_some(fd_, ignored, deadline) == 0) return true;
        ignored.clear();
    }
    return false;
}

std::vector<int> status_codes(const std::string& answers) {
    std::vector<int> codes;
    std::size_t at = 0;
    while (at + 12 <= answers.size() && answers.compare(at, 7, "HTTP/1.") == 0) {
        codes.push_back(std::atoi(answers.c_str() + at + 9));
        const auto head_end = answers.find("\r\n\r\n", at);
        if (head_end == std::string::npos) break;
        // Skip the body by its length (interim and bodiless answers have none).
        const auto head = answers.substr(at, head_end - at);
        std::size_t length = 0;
        if (const auto field = head.find("\r\nContent-Length: "); field != std::string::npos) {
            length = std::strtoul(head.c_str() + field + 18, nullptr, 10);
        }
        at = head_end + 4 + length;
    }
    return codes;
}

}  // namespace vesk_test
