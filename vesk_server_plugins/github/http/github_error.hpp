#pragma once
// GitHub answered an error status: the error carries GitHub's status and message
// ({"message", "documentation_url"}). Its own status is GitHub's for a 4xx answer (the
// caller asked for something GitHub refuses) and 502 for anything else, including an
// answer that cannot be read (GitHub failed, not the caller). GitHub's message and
// documentation address are kept hidden and cut (vesk_core/redaction/outside_text.hpp).
#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::github::http {

class GithubApiError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    GithubApiError(long github_status, std::string github_message, std::string documentation_url = {});

    static GithubApiError from_response(const vesk_core::http_client::HttpResponse& response);
    // A success status whose body is not the JSON GitHub promises: 502 with `text`, the
    // whole account of the fault (answer_error.hpp writes it), also as github_message().
    static GithubApiError unreadable(long github_status, std::string text);

    long github_status() const noexcept { return github_status_; }
    const std::string& github_message() const noexcept { return github_message_; }
    const std::string& documentation_url() const noexcept { return documentation_url_; }

private:
    struct Unreadable {};
    GithubApiError(Unreadable, long github_status, std::string text);
    struct Relayed {};  // the texts hidden and cut already
    GithubApiError(Relayed, long github_status, std::string github_message, std::string documentation_url);

    long github_status_;
    std::string github_message_;
    std::string documentation_url_;
};

}  // namespace vesk_server_plugins::github::http
