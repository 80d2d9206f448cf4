#include "vesk_core/authentication/store_client_service.hpp"

#include "vesk_core/store/soci.hpp"

#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/clock.hpp"

namespace vesk_core::authentication {
namespace {

constexpr const char* kColumns = "id, name, can_get_integrations, created_at";

std::optional<ClientModel> fetch_one(store::Database& database, const std::string& where, const std::string& value) {
    std::optional<ClientModel> found;
    database.with_session([&](soci::session& sql) {
        ClientModel client;
        int can_get = 0;
        sql << std::string("SELECT ") + kColumns + " FROM clients WHERE " + where + " = :v", soci::use(value),
            soci::into(client.id), soci::into(client.name), soci::into(can_get), soci::into(client.created_at);
        if (sql.got_data()) {
            client.can_get_integrations = can_get != 0;
            found = std::move(client);
        }
    });
    return found;
}

}  // namespace

StoreClientService::StoreClientService(std::shared_ptr<store::Database> database,
                                       std::chrono::milliseconds cache_time_to_live)
    : database_(std::move(database)), found_(cache_time_to_live) {}

std::optional<ClientModel> StoreClientService::find(const std::string& column, const std::string& value) const {
    return found_.get_or_load(column + '\n' + value, [&] { return fetch_one(*database_, column, value); });
}

std::optional<ClientModel> StoreClientService::get_client_by_api_key(const std::string& api_key) const {
    // Keys are high-entropy random text, so finding one by its digest leaks nothing a
    // timing observer could use; an empty key can never match.
    if (api_key.empty()) return std::nullopt;
    return find("api_key_hash", crypto::sha256_hex(api_key));
}

std::optional<ClientModel> StoreClientService::get_client(const std::string& client_id) const {
    return find("id", client_id);
}

CreatedClient StoreClientService::create_client(const std::string& name, bool can_get_integrations) {
    if (name.empty()) throw ValueError("A client needs a name");
    CreatedClient created;
    created.api_key = crypto::random_token(32);
    created.client = ClientModel{crypto::random_uuid(), name, can_get_integrations, store::utc_now_iso()};
    const std::string hash = crypto::sha256_hex(created.api_key);
    const int can_get = can_get_integrations ? 1 : 0;
    database_->with_session([&](soci::session& sql) {
        sql << "INSERT INTO clients (id, name, api_key_hash, can_get_integrations, created_at)"
               " VALUES (:id, :name, :hash, :can_get, :created_at)",
            soci::use(created.client.id), soci::use(created.client.name), soci::use(hash), soci::use(can_get),
            soci::use(created.client.created_at);
    });
    return created;
}

bool StoreClientService::is_api_key_valid(const std::string& api_key) const {
    return get_client_by_api_key(api_key).has_value();
}

}  // namespace vesk_core::authentication
