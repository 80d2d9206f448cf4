/*
 * Gives each test its own fake Google server, a configuration overridden with that server's
 * settings, and credentials made from tokens the server issued. Tests call the Gmail code directly
 * with these credentials, arm answers through the fake's Gmail store, and then read the server's
 * request log to see what was sent. The overrides are set before the credentials are built on the
 * same configuration. Expected failures go through a helper that turns the exception into plain
 * values to compare.
 */
#pragma once
// The Gmail operations against the fake Gmail of the fake Google server, for the mailbox
// of ada@example.com.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fakes/google_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

namespace mail_test {

using vesk_core::Json;

inline constexpr const char* kAda = "ada@example.com";

class MailFixture : public ::testing::Test {
protected:
    MailFixture() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : google_.settings()) config_->set_override(key, value);
        const auto tokens = google_.issue_tokens(kAda);
        credentials_ = std::make_shared<vesk_server_plugins::google::auth::GoogleCredentials>(
            tokens.access_token, tokens.refresh_token, std::nullopt, config_);
    }

    vesk_test::FakeGmailStore& gmail() { return google_.gmail(); }

    // The Gmail requests that arrived, as "METHOD path".
    std::vector<std::string> gmail_calls() const {
        std::vector<std::string> out;
        for (const auto& request : google_.requests()) {
            if (request.path.rfind("/gmail/", 0) == 0) out.push_back(request.method + " " + request.path);
        }
        return out;
    }
    // Later matches overwrite earlier ones; with no Gmail request the result is a
    // default-constructed record.
    vesk_test::RecordedRequest last_gmail_request() const {
        vesk_test::RecordedRequest last;
        for (const auto& request : google_.requests()) {
            if (request.path.rfind("/gmail/", 0) == 0) last = request;
        }
        return last;
    }

    std::string plain_mail(const std::string& subject, const std::string& body = "<p>hi</p>") const {
        return "Content-Type: text/html; charset=utf-8\nMIME-Version: 1.0\nTo: ada@example.com\nFrom: bob@example.com\n"
               "Subject: " + subject + "\n\n" + body + "\n";
    }

    // Declared first, so it is built before and destroyed after the configuration and credentials
    // that depend on it.
    vesk_test::FakeGoogleServer google_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_server_plugins::google::auth::GoogleCredentials> credentials_;
};

// The text of the ValueError `work` raises, and the Gmail error nested in it (its
// status, 0 when none).
struct Raised {
    std::string message;
    long gmail_status = 0;
};
// Only a ValueError is caught; another exception type escapes to the test. A nested error of
// another kind leaves the status at 0.
template <class Work>
Raised raised(Work&& work) {
    Raised out;
    try {
        work();
        ADD_FAILURE() << "nothing was raised";
    } catch (const vesk_core::ValueError& error) {
        out.message = error.what();
        try {
            std::rethrow_if_nested(error);
        } catch (const vesk_server_plugins::google::oauth::GoogleApiError& cause) {
            out.gmail_status = cause.google_status();
        } catch (...) {
        }
    }
    return out;
}

}  // namespace mail_test
