// The duplicate check of a registration reads a store that answers "not found" with
// NotFoundException as "not held", instead of failing the registration.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_server_plugins/sql/plugin.hpp"

namespace {

using vesk_core::Json;
using vesk_core::store::ThirdPartyIntegrationAuth;
using vesk_core::store::ThirdPartyIntegrationService;

// Delegates to a real store but reports every missing single record by throwing.
class ThrowingLookupStore final : public ThirdPartyIntegrationService {
public:
    // The wrapper shares ownership of the real store, so whatever is created through it is held by
    // the same store the test built. The pointer must not be null, since the methods use it
    // without a check.
    explicit ThrowingLookupStore(std::shared_ptr<ThirdPartyIntegrationService> inner) : inner_(std::move(inner)) {}

    // Creation passes straight through, so the record of a first registration is really held and a
    // later lookup can find it.
    ThirdPartyIntegrationAuth create_integration(const ThirdPartyIntegrationAuth& record) override {
        return inner_->create_integration(record);
    }
    std::optional<ThirdPartyIntegrationAuth> get_integration(const std::string& client_id, const std::string& user_id,
                                                             const std::string& connector,
                                                             const std::string& user_identifier) const override {
        // The real store reports a missing record as an empty optional, and that one answer
        // becomes an exception here. A record that exists is returned unchanged, so the wrapper
        // differs from the real store only when nothing is found.
        auto found = inner_->get_integration(client_id, user_id, connector, user_identifier);
        if (!found) throw vesk_core::NotFoundException("Integration not found.");
        return found;
    }
    std::optional<ThirdPartyIntegrationAuth> get_specific_or_default_integration(
        const std::string& client_id, const std::string& user_id, const std::string& connector,
        const std::optional<std::string>& user_identifier) const override {
        // An empty answer stays an empty optional here: only the lookup by exact identifier above
        // throws.
        return inner_->get_specific_or_default_integration(client_id, user_id, connector, user_identifier);
    }
    std::vector<ThirdPartyIntegrationAuth> get_integrations(const std::string& client_id, const std::string& user_id,
                                                            const std::string& connector) const override {
        return inner_->get_integrations(client_id, user_id, connector);
    }
    bool has_integration(const std::string& client_id, const std::string& user_id,
                         const std::string& connector) const override {
        return inner_->has_integration(client_id, user_id, connector);
    }
    void set_selected_integration(const std::string& client_id, const std::string& user_id,
                                  const std::string& connector, const std::string& user_identifier) override {
        inner_->set_selected_integration(client_id, user_id, connector, user_identifier);
    }
    ThirdPartyIntegrationAuth update_integration_auth(const ThirdPartyIntegrationAuth& record,
                                                      const std::string& auth_string,
                                                      const std::vector<std::string>& auth_scopes) override {
        return inner_->update_integration_auth(record, auth_string, auth_scopes);
    }
    void delete_integration(const std::string& client_id, const std::string& user_id, const std::string& connector,
                            const std::string& user_identifier) override {
        inner_->delete_integration(client_id, user_id, connector, user_identifier);
    }
    std::vector<ThirdPartyIntegrationAuth> get_integrations_by_connector(const std::string& connector) const override {
        return inner_->get_integrations_by_connector(connector);
    }
    std::size_t delete_integrations(const std::vector<std::string>& ids) override {
        return inner_->delete_integrations(ids);
    }

private:
    std::shared_ptr<ThirdPartyIntegrationService> inner_;
};

TEST(SqlDuplicateCheck, NotFoundFromTheStoreMeansNotHeld) {
    std::string url;
    VESK_REQUIRE_SERVICE("VESK_TEST_POSTGRES_URL", url);
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vesk-sql-dup-XXXXXX";
    const std::string data_dir = ::mkdtemp(pattern);
    {
        // Everything built on the data directory lives in this inner scope, so the plug-in and the
        // store are destroyed before the directory is removed.
        auto config = std::make_shared<vesk_core::ConfigService>();
        auto store = vesk_core::host::build_store_services(*config, data_dir);
        vesk_core::plugin::PluginContext context;
        context.info = {"sql", "0.1.0", "SQL plugin"};
        // The services are given by position, and only the integration store is wrapped. Clients,
        // tokens and users come from the real store, so nothing but the lookup under test behaves
        // differently.
        context.services = {config,
                            vesk_core::cache::CacheService::in_memory(),
                            store.client_aware_service,
                            std::make_shared<ThrowingLookupStore>(store.third_party_integration_service),
                            store.verify_token_service,
                            store.get_user_service};
        vesk_server_plugins::sql::SqlApiPlugin plugin(context);

        // Key and token are issued by the same store the plug-in is given, so the headers built
        // from them name a client and a user it can resolve.
        const std::string key = store.client_aware_service->create_client("app", true).api_key;
        const std::string token = store.get_user_service->issue_token(key, "bob@example.com", std::nullopt).token;
        const auto headers = vesk_server_plugins::handler::ExposedDefaultHeaders::from_headers(
            {{"X-Api-Key", key}, {"Authorization", "Bearer " + token}});

        // The data directory is new, so the lookup for "first" finds nothing and the wrapper
        // throws. An answer with the configuration's name shows that the exception was taken as a
        // free identifier; had it escaped, the test would fail here.
        const Json answer = plugin.initialize_custom_configuration(Json{{"url", url}, {"identifier", "first"}}, headers);
        EXPECT_EQ(answer["configuration_name"], "first");
        // Once held, the lookup finds it and the duplicate is refused with 409.
        try {
            plugin.initialize_custom_configuration(Json{{"url", url}, {"identifier", "first"}}, headers);
            // ADD_FAILURE records the failure and goes on, where FAIL would return from the test
            // and skip the removal of the directory below.
            ADD_FAILURE() << "duplicate accepted";
        } catch (const vesk_core::VeskException& error) {
            EXPECT_EQ(error.status_code(), 409);
        }
    }
    std::filesystem::remove_all(data_dir);
}

}  // namespace
