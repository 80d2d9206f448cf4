#include "vesk_core/authentication/store_user_service.hpp"

#include "vesk_core/store/soci.hpp"

#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/clock.hpp"

namespace vesk_core::authentication {
namespace {

// "Bearer <token>" (the scheme in any letter case) or the bare token.
std::string bare_token(const std::string& token) {
    constexpr std::string_view kScheme = "bearer ";
    if (token.size() >= kScheme.size()) {
        bool scheme = true;
        for (std::size_t i = 0; i < kScheme.size() && scheme; ++i) {
            scheme = std::tolower(static_cast<unsigned char>(token[i])) == kScheme[i];
        }
        if (scheme) return token.substr(kScheme.size());
    }
    return token;
}

std::optional<UserModel> fetch_user(soci::session& sql, const std::string& where, const std::string& value) {
    UserModel user;
    sql << "SELECT id, identifier, created_at FROM users WHERE " + where + " = :v", soci::use(value),
        soci::into(user.id), soci::into(user.identifier), soci::into(user.created_at);
    if (!sql.got_data()) return std::nullopt;
    return user;
}

}  // namespace

StoreUserService::StoreUserService(std::shared_ptr<store::Database> database,
                                   std::shared_ptr<const ClientAwareService> clients,
                                   std::chrono::milliseconds cache_time_to_live)
    : database_(std::move(database)), clients_(std::move(clients)), tokens_(cache_time_to_live) {}

ClientModel StoreUserService::client_for(const std::string& api_key) const {
    auto client = clients_->get_client_by_api_key(api_key);
    if (!client) throw UnauthorizedException("Invalid API key.");
    return std::move(*client);
}

std::optional<StoreUserService::StoredToken> StoreUserService::find_token(const std::string& token_hash) const {
    return tokens_.get_or_load(token_hash, [&]() -> std::optional<StoredToken> {
        StoredToken token;
        long long expires_at = 0;
        soci::indicator expiry_indicator = soci::i_null;
        bool found = false;
        database_->with_session([&](soci::session& sql) {
            sql << "SELECT user_id, client_id, expires_at FROM user_tokens WHERE token_hash = :h",
                soci::use(token_hash), soci::into(token.user_id), soci::into(token.client_id),
                soci::into(expires_at, expiry_indicator);
            found = sql.got_data();
        });
        if (!found) return std::nullopt;
        if (expiry_indicator == soci::i_ok) token.expires_at = expires_at;
        return token;
    });
}

std::string StoreUserService::verify_token_and_get_user_id(const std::string& api_key, const std::string& token) const {
    const ClientModel client = client_for(api_key);
    const std::string bare = bare_token(token);
    // Tokens hold no blanks: "Bearer Bearer <token>" is no token.
    if (bare.empty() || bare.find_first_of(" \t") != std::string::npos) throw UnauthorizedException("Invalid token.");
    const auto stored = find_token(crypto::sha256_hex(bare));
    // A token of another client reads exactly like an unknown one.
    if (!stored || stored->client_id != client.id) throw UnauthorizedException("Invalid token.");
    if (stored->expires_at && *stored->expires_at <= store::unix_now()) {
        throw UnauthorizedException("Token has expired.");
    }
    return stored->user_id;
}

UserModel StoreUserService::get_user(const std::string& api_key, const std::string& user_id) const {
    const ClientModel client = client_for(api_key);
    std::optional<UserModel> user;
    database_->with_session([&](soci::session& sql) {
        UserModel found;
        sql << "SELECT u.id, u.identifier, u.created_at FROM users u WHERE u.id = :id AND EXISTS"
               " (SELECT 1 FROM user_tokens t WHERE t.user_id = u.id AND t.client_id = :client)",
            soci::use(user_id), soci::use(client.id), soci::into(found.id), soci::into(found.identifier),
            soci::into(found.created_at);
        if (sql.got_data()) user = std::move(found);
    });
    if (!user) throw NotFoundException("User not found.");
    return std::move(*user);
}

std::optional<UserModel> StoreUserService::get_user_by_id(const std::string& user_id) const {
    std::optional<UserModel> user;
    database_->with_session([&](soci::session& sql) { user = fetch_user(sql, "id", user_id); });
    return user;
}

std::optional<UserModel> StoreUserService::get_user_by_identifier(const std::string& identifier) const {
    std::optional<UserModel> user;
    database_->with_session([&](soci::session& sql) { user = fetch_user(sql, "identifier", identifier); });
    return user;
}

IssuedToken StoreUserService::issue_token(const std::string& client_api_key, const std::string& identifier,
                                          std::optional<long long> expires_in_seconds) {
    if (identifier.find_first_not_of(" \t\r\n") == std::string::npos) throw ValueError("A user needs an identifier");
    if (expires_in_seconds && *expires_in_seconds <= 0) throw ValueError("A token lifetime must be positive");
    const ClientModel client = client_for(client_api_key);

    IssuedToken issued;
    issued.token = crypto::random_token(32);
    if (expires_in_seconds) issued.expires_at = store::unix_now() + *expires_in_seconds;
    const std::string hash = crypto::sha256_hex(issued.token);
    const std::string token_id = crypto::random_uuid();
    const std::string now = store::utc_now_iso();
    database_->in_transaction([&](soci::session& sql) {
        // A concurrent first token for the same identifier makes the user only once.
        const std::string new_id = crypto::random_uuid();
        sql << "INSERT INTO users (id, identifier, created_at) VALUES (:id, :identifier, :created_at)"
               " ON CONFLICT (identifier) DO NOTHING",
            soci::use(new_id), soci::use(identifier), soci::use(now);
        auto user = fetch_user(sql, "identifier", identifier);
        if (!user) throw InternalError("Store error: the user vanished while its token was issued");
        soci::indicator expiry_indicator = issued.expires_at ? soci::i_ok : soci::i_null;
        long long expires_at = issued.expires_at.value_or(0);
        sql << "INSERT INTO user_tokens (id, user_id, client_id, token_hash, created_at, expires_at)"
               " VALUES (:id, :user_id, :client_id, :hash, :created_at, :expires_at)",
            soci::use(token_id), soci::use(user->id), soci::use(client.id), soci::use(hash), soci::use(now),
            soci::use(expires_at, expiry_indicator);
        issued.user = std::move(*user);
    });
    return issued;
}

}  // namespace vesk_core::authentication
