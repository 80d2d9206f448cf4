#pragma once
// An outside service at its most hostile: every request, to any path and by any method, is
// answered with an error status whose body quotes everything it received (the method, the
// target, every header and the body), in each member an error answer is read from by
// some plug-in: {"message", "error", "error_description"}. It stands for GitHub, Google,
// the tool hub, the code runner or a token endpoint that echoes its request. It may write
// what it quotes in one of the forms a service may write a text in (echo_forms).
#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

// A way a service may write a text it quotes.
struct EchoForm {
    const char* name;
    std::function<std::string(const std::string& text)> write;
};

// As sent; ASCII punctuation as \u00XX escapes in upper and in lower hex; every byte
// percent-encoded; percent-encoding applied twice; HTML decimal entities; a URL encoder that
// keeps '*' and writes '~' as %7E; base64 of a longer text holding it; its last 12
// characters alone.
const std::vector<EchoForm>& echo_forms();

class EchoingService {
public:
    explicit EchoingService(int status = 500);
    ~EchoingService();
    EchoingService(const EchoingService&) = delete;
    EchoingService& operator=(const EchoingService&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The requests answered so far.
    int requests() const noexcept { return requests_.load(); }
    // Every text quoted from now on (the target, each header value, the body) is written in
    // `form` (echo_forms); the start is as sent.
    void write_as(const EchoForm& form);

    // What the service quotes of a request, each text written by `write`.
    static std::string quotation_of(const httplib::Request& request,
                                    const std::function<std::string(const std::string&)>& write = {});

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int status_;
    std::atomic<int> requests_{0};
    std::atomic<const EchoForm*> form_{nullptr};
};

}  // namespace vesk_test
