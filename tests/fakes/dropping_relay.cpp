/*
 * Relays HTTP requests between a caller and a local fake, one thread per accepted connection. The
 * acceptor thread hands each socket to relay(), whose pass_requests() cuts the byte stream into
 * whole requests and gets an answer for each from ask_upstream(). The sockets of both sides are
 * listed in open_ under mutex_, and only the destructor closes them. That lets it wake threads
 * blocked in recv() before joining them.
 */
#include "fakes/dropping_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "vesk_core/http/ascii.hpp"

namespace vesk_test {
namespace {

// send() may take only part of the data, so it loops until all is out. MSG_NOSIGNAL makes a peer
// that has gone away a false result instead of a SIGPIPE that would end the test process.
bool send_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The value of the request head's Content-Length (0 without one; the HTTP client sends
// one with every body).
std::size_t content_length(const std::string& head) {
    // The leading line break keeps a name such as X-Content-Length from matching. The searched
    // text is 17 characters long, so at + 17 is just past the colon, and stoul skips the space
    // after it.
    const auto at = vesk_core::http::ascii_lower(head).find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoul(head.substr(at + 17));
}

// The head without its Connection line and without the blank line that ends it.
std::string without_connection_header(const std::string& head) {
    std::string out;
    std::size_t at = 0;
    while (at < head.size()) {
        const auto end = head.find("\r\n", at);
        // A line break right at the start of a line is the blank line, so the copy stops before it
        // and callers can still append headers.
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end + 2 - at);
        if (vesk_core::http::ascii_lower(line).rfind("connection:", 0) != 0) out += line;
        at = end + 2;
    }
    return out;
}

}  // namespace

DroppingRelay::DroppingRelay(std::string dropped, int upstream_port)
    : dropped_(std::move(dropped)), upstream_port_(upstream_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The address leaves the port at 0, so the system picks a free one; getsockname() then writes
    // it back for port_.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("the dropping relay cannot listen on the loopback");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: stopping_ is set before the shutdown so that the failed accept ends the loop,
// and descriptors are closed only after the threads using them are joined, so no number is reused
// under a running thread.
DroppingRelay::~DroppingRelay() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    {
        const std::lock_guard lock(mutex_);
        for (const int socket : open_) ::shutdown(socket, SHUT_RDWR);
    }
    for (auto& thread : threads_) thread.join();  // no new one once the acceptor is gone
    for (const int socket : open_) ::close(socket);
}

std::string DroppingRelay::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void DroppingRelay::accept_loop() {
    while (!stopping_) {
        const int caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0) {
            if (stopping_) return;
            continue;
        }
        ++connections_;
        const std::lock_guard lock(mutex_);
        open_.push_back(caller);
        threads_.emplace_back([this, caller] { relay(caller); });
    }
}

void DroppingRelay::relay(int caller) {
    const int on = 1;
    ::setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    pass_requests(caller);
    ::shutdown(caller, SHUT_RDWR);
}

// The fake's answer to one request, over a connection of its own that the fake closes
// after it (so its end marks the answer's), framed to keep the caller's connection open.
std::string DroppingRelay::ask_upstream(const std::string& head, const std::string& body) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        const std::lock_guard lock(mutex_);
        // Listed before connecting, so that the destructor can also interrupt a wait on the fake.
        open_.push_back(upstream);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(upstream_port_.load()));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return {};
    const std::string request = without_connection_header(head) + "Connection: close\r\n\r\n" + body;
    if (!send_all(upstream, request.data(), request.size())) return {};
    std::string answer;
    char buffer[16384];
    for (ssize_t got; (got = ::recv(upstream, buffer, sizeof(buffer), 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::shutdown(upstream, SHUT_RDWR);
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end == std::string::npos) return {};
    std::string answer_head = without_connection_header(answer.substr(0, head_end + 4));
    const std::string answer_body = answer.substr(head_end + 4);
    const std::string lowered = vesk_core::http::ascii_lower(answer_head);
    // Without a length the caller could find the end of the answer only by the connection closing.
    // A 204 with neither header gets Content-Length: 0.
    if (lowered.find("\r\ncontent-length:") == std::string::npos &&
        lowered.find("\r\ntransfer-encoding:") == std::string::npos) {
        answer_head += "Content-Length: " + std::to_string(answer_body.size()) + "\r\n";
    }
    return answer_head + "\r\n" + answer_body;
}

void DroppingRelay::pass_requests(int caller) {
    // Holds bytes received but not yet handled, which may include the start of the next request.
    std::string read;
    char buffer[16384];
    const auto more = [&]() {
        const ssize_t got = ::recv(caller, buffer, sizeof(buffer), 0);
        if (got <= 0) return false;
        read.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    for (std::size_t carried = 0;; ++carried) {
        std::size_t head_end = 0;
        while ((head_end = read.find("\r\n\r\n")) == std::string::npos) {
            if (!more()) return;
        }
        const std::string head = read.substr(0, head_end + 4);
        const std::size_t total = head.size() + content_length(head);
        while (read.size() < total) {
            if (!more()) return;
        }
        // A prefix test on the request line, so a longer path with the same start matches too.
        if (head.rfind(dropped_, 0) == 0) {
            ++matching_reads_;
            // The exchange lets just one thread see false, even when matching requests arrive on
            // two connections at once.
            if (!dropped_once_.exchange(true)) {
                carried_before_drop_ = carried;
                return;  // read whole, never answered
            }
        }
        const std::string answer = ask_upstream(head, read.substr(head.size(), total - head.size()));
        // An empty answer means the fake could not be reached or sent no full head; the caller's
        // connection then ends.
        if (answer.empty() || !send_all(caller, answer.data(), answer.size())) return;
        read.erase(0, total);
    }
}

}  // namespace vesk_test
