#pragma once
// A stand-in for a PostgreSQL server that stops answering: it speaks the start of the
// wire protocol (no TLS, login accepted, the first query answered) and then reads
// without ever replying, as a hung or stopped server would. With `answer_login` false
// it accepts the TCP connection and says nothing at all.
#include <atomic>
#include <thread>
#include <vector>

namespace vesk_sql_test {

class SilentPostgres {
public:
    explicit SilentPostgres(bool answer_login);
    ~SilentPostgres();
    SilentPostgres(const SilentPostgres&) = delete;
    SilentPostgres& operator=(const SilentPostgres&) = delete;

    int port() const noexcept { return port_; }

private:
    void serve(int client);

    bool answer_login_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> clients_;
};

}  // namespace vesk_sql_test
