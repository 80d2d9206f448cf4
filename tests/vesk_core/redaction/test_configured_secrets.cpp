// The operator's configured secrets are the process's: made from the settings as a command
// starts, they are hidden from every line logged and every text passed on, on any thread,
// whether or not a call runs.
#include "vesk_core/redaction/configured_secrets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/log_capture.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/without_secrets.hpp"

namespace configured_secrets_test {
namespace {

using vesk_core::redaction::without_secrets;

const std::string kApiKey = "hub-api-key-0123456789";
const std::string kStorePassword = "store/pass@word:42";

vesk_core::ConfigService configured() {
    vesk_core::ConfigService config;
    config.set_override("ACIDEV_API_KEY", kApiKey);
    config.set_override("VESK_DATABASE_URL", "postgresql://vesk:" + vesk_core::http_client::url_encode(kStorePassword) +
                                                 "@127.0.0.1:5432/vesk");
    config.set_override("VESK_REDIS_URL", "redis://redis-lone-password@127.0.0.1:6379/0");
    config.set_override("KETARI_CLIENT_SECRET", "short");  // under 8 characters: no key
    config.set_override("GITHUB_CLIENT_SECRET", "localhost");
    return config;
}

class ConfiguredSecrets : public ::testing::Test {
protected:
    ConfiguredSecrets() { vesk_core::redaction::install_configured_secrets(configured()); }
    ~ConfiguredSecrets() override { vesk_core::redaction::install_configured_secrets(nullptr); }
};

// No call runs on the main thread here, nor on a thread of its own (a pool closer, a reaper,
// a background task): every configured value of 8 characters or more, and the password of
// each configured address as written and decoded, is hidden from the line and the text.
TEST_F(ConfiguredSecrets, AreHiddenWhereNoCallRunsOnEveryThread) {
    const std::string quoted = "key " + kApiKey + " password " + kStorePassword + " encoded " +
                               vesk_core::http_client::url_encode(kStorePassword) + " lone redis-lone-password";
    const std::string hidden = "key [hidden] password [hidden] encoded [hidden] lone [hidden]";
    EXPECT_EQ(without_secrets(quoted), hidden);
    vesk_test::LogCapture captured({vesk_core::log::get("vesk_core.test.configured")});
    vesk_core::log::get("vesk_core.test.configured")->warn("at start: {}", quoted);
    std::thread([&] { vesk_core::log::get("vesk_core.test.configured")->warn("in the background: {}", quoted); })
        .join();
    const std::string log = captured.text();
    EXPECT_NE(log.find("at start: " + hidden), std::string::npos) << log;
    EXPECT_NE(log.find("in the background: " + hidden), std::string::npos) << log;
}

// A value shorter than 8 characters is no key and stays; an ordinary word equal to a
// configured value is hidden wherever it appears; a text quoting none comes back unread.
TEST_F(ConfiguredSecrets, HideWholeValuesOfEightCharactersOrMoreOnly) {
    EXPECT_EQ(without_secrets("a short answer"), "a short answer");
    EXPECT_EQ(without_secrets("could not reach localhost:5432"), "could not reach [hidden]:5432");
    EXPECT_FALSE(vesk_core::redaction::secrets_hidden("GitHub API error 500: Server Error"));
    vesk_core::redaction::install_configured_secrets(nullptr);
    EXPECT_EQ(without_secrets("key " + kApiKey), "key " + kApiKey);
}

}  // namespace
}  // namespace configured_secrets_test
