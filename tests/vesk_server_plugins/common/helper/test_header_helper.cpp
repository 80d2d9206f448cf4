#include <gtest/gtest.h>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace {

using vesk_core::authentication::ClientModel;
using vesk_server_plugins::common::helper::HeaderHelper;
using vesk_server_plugins::handler::ExposedDefaultHeaders;

class OneClient : public vesk_core::authentication::ClientAwareService {
public:
    mutable std::vector<std::string> asked;
    std::optional<ClientModel> get_client_by_api_key(const std::string& api_key) const override {
        asked.push_back(api_key);
        if (api_key != "good-key") return std::nullopt;
        return ClientModel{"client-1", "app", true, "2024-01-01T00:00:00Z"};
    }
    std::optional<ClientModel> get_client(const std::string&) const override { return std::nullopt; }
    vesk_core::authentication::CreatedClient create_client(const std::string&, bool) override { return {}; }
};

class RecordingTokens : public vesk_core::authentication::VerifyTokenService {
public:
    mutable std::vector<std::pair<std::string, std::string>> asked;
    std::string verify_token_and_get_user_id(const std::string& api_key, const std::string& token) const override {
        asked.emplace_back(api_key, token);
        if (token == "refused") throw vesk_core::UnauthorizedException("Invalid token.");
        return "user-for-" + token;
    }
};

TEST(HeaderHelper, ClientFirstThenTheExactBearerToken) {
    enum class Outcome { Ok, BadClient, Unauthorized, TokenRefused };
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> authorization;
        Outcome outcome;
        std::optional<std::string> token_passed;
    };
    const Case cases[] = {
        {"valid", "good-key", "Bearer tok", Outcome::Ok, "tok"},
        {"no key", "", "Bearer tok", Outcome::BadClient, std::nullopt},
        {"bad key and bad token", "master", "nonsense", Outcome::BadClient, std::nullopt},
        {"no authorization", "good-key", std::nullopt, Outcome::Unauthorized, std::nullopt},
        {"empty authorization", "good-key", "", Outcome::Unauthorized, std::nullopt},
        {"lower-case scheme", "good-key", "bearer tok", Outcome::Unauthorized, std::nullopt},
        {"no blank", "good-key", "Bearertok", Outcome::Unauthorized, std::nullopt},
        {"prefix only", "good-key", "Bearer ", Outcome::Ok, ""},
        // A token never holds a blank: a second one, or a scheme given twice, is refused unasked.
        {"extra blank", "good-key", "Bearer  tok", Outcome::Unauthorized, std::nullopt},
        {"scheme twice", "good-key", "Bearer Bearer tok", Outcome::Unauthorized, std::nullopt},
        {"token refused", "good-key", "Bearer refused", Outcome::TokenRefused, "refused"},
    };
    for (const auto& c : cases) {
        auto clients = std::make_shared<OneClient>();
        auto tokens = std::make_shared<RecordingTokens>();
        const HeaderHelper helper(clients, tokens);
        ExposedDefaultHeaders headers;
        headers.x_api_key = c.key;
        headers.authorization = c.authorization;
        try {
            const auto [client, user_id] = helper.get_client_and_user_id_from_http_headers(headers);
            EXPECT_EQ(c.outcome, Outcome::Ok) << c.name;
            EXPECT_EQ(client.id, "client-1");
            EXPECT_EQ(user_id, "user-for-" + *c.token_passed);
        } catch (const vesk_core::InvalidClientException& error) {
            EXPECT_EQ(c.outcome, Outcome::BadClient) << c.name;
            EXPECT_STREQ(error.what(), "Not a valid client (are you using a master key?)");
        } catch (const vesk_core::UnauthorizedException& error) {
            EXPECT_TRUE(c.outcome == Outcome::Unauthorized || c.outcome == Outcome::TokenRefused) << c.name;
            if (c.outcome == Outcome::TokenRefused) {
                EXPECT_STREQ(error.what(), "Invalid token.");
            }
        }
        EXPECT_EQ(clients->asked, std::vector<std::string>{c.key}) << c.name;
        if (c.token_passed) {
            EXPECT_EQ(tokens->asked, (std::vector<std::pair<std::string, std::string>>{{c.key, *c.token_passed}})) << c.name;
        } else {
            EXPECT_TRUE(tokens->asked.empty()) << c.name;
        }
    }
}

}  // namespace
