#pragma once
// An HttpApplication served on a free loopback port, and clients to talk to it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "vesk_core/http/http_application.hpp"

namespace vesk_test {

class ServedApp : public ::testing::Test {
protected:
    // Tests that need other settings call restart() first.
    void SetUp() override { restart(small_settings()); }
    void TearDown() override { app_.reset(); }

    static vesk_core::http::ServerSettings small_settings() {
        vesk_core::http::ServerSettings settings;
        settings.threads = 8;
        settings.background_threads = 2;
        return settings;
    }

    void restart(const vesk_core::http::ServerSettings& settings) {
        app_.reset();
        app_ = std::make_unique<vesk_core::http::HttpApplication>(settings);
        port_ = app_->start("127.0.0.1", 0);
    }

    vesk_core::http::HttpApplication& app() { return *app_; }

    httplib::Client client() const {
        httplib::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(5, 0);
        cli.set_connection_timeout(5, 0);
        return cli;
    }

    // Sends raw bytes and returns everything the server wrote until it closed the
    // connection (or the timeout passed).
    std::string raw_exchange(const std::string& bytes, int timeout_ms = 3000) const;

    int port_ = 0;
    std::unique_ptr<vesk_core::http::HttpApplication> app_;
};

}  // namespace vesk_test
