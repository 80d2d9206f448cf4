#pragma once
// Everything the process logs while a WholeLog lives, at every level, from every logger
// (those made meanwhile too): standard error, which they all write to, goes to a file,
// and every logger logs from trace up. For tests that search the whole log for what
// must never be in it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/common.h>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class WholeLog {
public:
    WholeLog();
    ~WholeLog();
    WholeLog(const WholeLog&) = delete;
    WholeLog& operator=(const WholeLog&) = delete;

    std::string text() const;

private:
    std::string path_;
    int saved_stderr_ = -1;
    spdlog::level::level_enum saved_level_;
};

using NamedSecrets = std::vector<std::pair<std::string, std::string>>;

// A road by which a call to an outside service fails: how to make the service fail,
// quoting the call's secrets back where it can, and what the log says of it.
struct FailingRoad {
    const char* name;
    std::function<void(const NamedSecrets& secrets)> fail;
    const char* cause;
};

// The forms a secret may be quoted in: as is, URL-encoded (%XX in both cases, a space as
// %20 or "+"), base64 (and base64url), JSON-escaped (a "/" also as "\/"), its first
// dozen characters, and with its control characters as blanks (as a log line holds it).
std::vector<std::string> quoted_forms(const std::string& secret);

// A text quoting every form of every secret, as a provider that echoes what it was sent
// might put in its answer.
std::string quoting_every_form(const std::vector<std::pair<std::string, std::string>>& secrets);

// Adds to `secrets` the credential of each request's Authorization header (what follows
// its scheme), as a fake saw it: the tokens and client credentials a road sent.
template <class Requests>
void add_credentials_sent(const Requests& requests, std::vector<std::pair<std::string, std::string>>& secrets) {
    for (const auto& request : requests) {
        const std::string authorization = request.header("authorization").value_or("");
        if (const auto blank = authorization.find(' '); blank != std::string::npos) {
            secrets.emplace_back("credential sent", authorization.substr(blank + 1));
        }
    }
}

// Fails the test for every form of every secret (name, value) that `log` holds.
void expect_no_secret_in(const std::string& log, const std::vector<std::pair<std::string, std::string>>& secrets);

// The same for the forms an echoing service writes (fakes/echoing_service.hpp: echo_forms),
// and for any 12 consecutive characters of a secret (all of one that is shorter).
void expect_no_part_of_secret_in(const std::string& text, const NamedSecrets& secrets);

// An answer as a search reads it: its JSON text, and each text in it as it is.
std::string searchable(const vesk_core::Json& answer);

class EchoingService;

// For each form a service may write (echo_forms), `echo` writes in it while `roads` calls
// the roads and returns their answers (searchable); then neither those answers nor the whole
// log hold any form of a secret `planted` names, nor 12 consecutive characters of one.
void expect_no_echoed_secret(EchoingService& echo, const std::function<std::string()>& roads,
                             const std::function<NamedSecrets()>& planted);

}  // namespace vesk_test
