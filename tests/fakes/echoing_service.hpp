#pragma once
// An outside service at its most hostile: every request, to any path and by any method, is
// answered with an error status whose body quotes everything it received (the method, the
// target, every header and the body), in each member an error answer is read from by
// some plug-in: {"message", "error", "error_description"}. It stands for GitHub, Google,
// the tool hub, the code runner or a token endpoint that echoes its request.
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace vesk_test {

class EchoingService {
public:
    explicit EchoingService(int status = 500);
    ~EchoingService();
    EchoingService(const EchoingService&) = delete;
    EchoingService& operator=(const EchoingService&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The requests answered so far.
    int requests() const noexcept { return requests_.load(); }

    // What the service quotes of a request.
    static std::string quotation_of(const httplib::Request& request);

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int status_;
    std::atomic<int> requests_{0};
};

}  // namespace vesk_test
