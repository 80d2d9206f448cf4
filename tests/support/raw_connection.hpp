#pragma once
// A plain TCP client for tests that must send exactly the bytes a hostile or unusual
// client would: split heads, several requests in one write, connections left idle.
#include <chrono>
#include <string>
#include <vector>

namespace vesk_test {

// A blocking TCP connection to 127.0.0.1:port, its receive buffer set before it connects
// when `receive_buffer` is positive (so the window stays small); -1 when it fails.
int connect_to_loopback(int port, int receive_buffer = 0);

class RawConnection {
public:
    explicit RawConnection(int port);  // connects to 127.0.0.1:port (check open())
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection& operator=(RawConnection&&) = delete;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool open() const noexcept { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // What arrives until the server closes the connection or `limit` passes.
    std::string read_until_closed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // What arrives until `text` has been received (or `limit` passes).
    std::string read_until(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // Whether the server closed the connection within `limit`, dropping what arrives.
    bool closed_within(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
};

// The status of each answer in a stream of answers, in order (bodies framed by
// Content-Length; reading stops at anything else).
std::vector<int> status_codes(const std::string& answers);

}  // namespace vesk_test
