#include "vesk_core/store/sql_integration_service.hpp"

#include "vesk_core/store/soci.hpp"

#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/clock.hpp"

namespace vesk_core::store {
namespace {

constexpr const char* kColumns =
    "id, client_id, user_id, connector, user_identifier, auth_string, auth_scopes, selected, created_at, updated_at";
constexpr const char* kOwner = "client_id = :client_id AND user_id = :user_id AND connector = :connector";

long long integer_at(const soci::row& row, std::size_t i) {
    switch (row.get_properties(i).get_data_type()) {
        case soci::dt_integer: return row.get<int>(i);
        case soci::dt_long_long: return row.get<long long>(i);
        case soci::dt_unsigned_long_long: return static_cast<long long>(row.get<unsigned long long>(i));
        case soci::dt_double: return static_cast<long long>(row.get<double>(i));
        case soci::dt_string: return std::stoll(row.get<std::string>(i));
        default: throw InternalError("Store error: unexpected column type");
    }
}

// Query arguments: the owner triple and, optionally, the account identifier.
struct Owner {
    std::string client_id;
    std::string user_id;
    std::string connector;
};

}  // namespace

std::string credential_place(const std::string& integration_id) { return "integration:" + integration_id; }

SqlIntegrationService::SqlIntegrationService(std::shared_ptr<Database> database,
                                             std::shared_ptr<const crypto::SecretBox> secret_box)
    : database_(std::move(database)), secret_box_(std::move(secret_box)) {}

namespace {

class Rows {
public:
    Rows(const crypto::SecretBox& box) : box_(box) {}

    ThirdPartyIntegrationAuth read(const soci::row& row) const {
        ThirdPartyIntegrationAuth record;
        record.id = row.get<std::string>(0);
        record.client_id = row.get<std::string>(1);
        record.user_id = row.get<std::string>(2);
        record.connector = row.get<std::string>(3);
        record.user_identifier = row.get<std::string>(4);
        try {
            record.auth_string = box_.open(row.get<std::string>(5), credential_place(record.id));
        } catch (const crypto::DecryptError& error) {
            log::get("vesk_core.store")->error("The credential of integration {} cannot be decrypted: {}", record.id,
                                               error.what());
            throw InternalError("Cannot decrypt the credential of integration " + record.id + ": " + error.what() +
                                " (is VESK_SECRET_KEY the key it was stored with?)");
        }
        const Json scopes = Json::parse(row.get<std::string>(6), nullptr, false);
        if (!scopes.is_array()) {
            throw InternalError("The scopes of integration " + record.id + " are damaged");
        }
        for (const auto& scope : scopes) {
            if (!scope.is_string()) throw InternalError("The scopes of integration " + record.id + " are damaged");
            record.auth_scopes.push_back(scope.get<std::string>());
        }
        record.selected = integer_at(row, 7) != 0;
        record.created_at = row.get<std::string>(8);
        record.updated_at = row.get<std::string>(9);
        return record;
    }

private:
    const crypto::SecretBox& box_;
};

std::vector<ThirdPartyIntegrationAuth> select_rows(soci::session& sql, const Rows& rows, const std::string& where,
                                                   const std::vector<std::string>& values,
                                                   const std::string& order = " ORDER BY created_at, id") {
    std::string query = std::string("SELECT ") + kColumns + " FROM integrations WHERE " + where + order;
    soci::statement statement = sql.prepare << query;
    for (const auto& value : values) statement.exchange(soci::use(value));
    soci::row row;
    statement.exchange(soci::into(row));
    statement.define_and_bind();
    std::vector<ThirdPartyIntegrationAuth> records;
    statement.execute(false);
    while (statement.fetch()) records.push_back(rows.read(row));
    return records;
}

std::optional<ThirdPartyIntegrationAuth> first(std::vector<ThirdPartyIntegrationAuth> records) {
    if (records.empty()) return std::nullopt;
    return std::move(records.front());
}

long long execute(soci::session& sql, const std::string& query, const std::vector<std::string>& values) {
    soci::statement statement = sql.prepare << query;
    for (const auto& value : values) statement.exchange(soci::use(value));
    statement.define_and_bind();
    statement.execute(true);
    return statement.get_affected_rows();
}

// Serialises the writers of one user's records of one connector (PostgreSQL; SQLite's
// BEGIN IMMEDIATE already serialises all writers).
void lock_owner(Database& database, soci::session& sql, const Owner& owner) {
    if (database.kind() != DatabaseKind::Postgresql) return;
    const std::string key = owner.client_id + "|" + owner.user_id + "|" + owner.connector;
    int ignored = 0;
    sql << "SELECT COUNT(*) FROM (SELECT pg_advisory_xact_lock(hashtext(:k))) AS held", soci::use(key),
        soci::into(ignored);
}

// After the selected record left: the most recently updated one left takes the mark.
void promote_successor(soci::session& sql, const Owner& owner) {
    execute(sql,
            std::string("UPDATE integrations SET selected = 1 WHERE id = (SELECT id FROM integrations WHERE ") +
                kOwner + " ORDER BY updated_at DESC, created_at DESC, id LIMIT 1)",
            {owner.client_id, owner.user_id, owner.connector});
}

// Deletes one record by id inside a transaction; whether it existed.
bool delete_by_id(Database& database, soci::session& sql, const std::string& id) {
    Owner owner;
    int selected = 0;
    sql << "SELECT client_id, user_id, connector, selected FROM integrations WHERE id = :id", soci::use(id),
        soci::into(owner.client_id), soci::into(owner.user_id), soci::into(owner.connector), soci::into(selected);
    if (!sql.got_data()) return false;
    lock_owner(database, sql, owner);
    execute(sql, "DELETE FROM integrations WHERE id = :id", {id});
    if (selected != 0) promote_successor(sql, owner);
    return true;
}

std::string scopes_text(const std::vector<std::string>& scopes) { return Json(scopes).dump(); }

}  // namespace

ThirdPartyIntegrationAuth SqlIntegrationService::create_integration(const ThirdPartyIntegrationAuth& record) {
    ThirdPartyIntegrationAuth stored = record;
    stored.id = crypto::random_uuid();
    stored.created_at = stored.updated_at = utc_now_iso();
    const std::string sealed = secret_box_->seal(record.auth_string, credential_place(stored.id));
    const std::string scopes = scopes_text(record.auth_scopes);
    const Owner owner{record.client_id, record.user_id, record.connector};
    bool inserted = false;
    database_->in_transaction([&](soci::session& sql) {
        lock_owner(*database_, sql, owner);
        int selected_count = 0;
        sql << std::string("SELECT COUNT(*) FROM integrations WHERE ") + kOwner + " AND selected = 1",
            soci::use(owner.client_id), soci::use(owner.user_id), soci::use(owner.connector),
            soci::into(selected_count);
        stored.selected = selected_count == 0;
        const std::string selected = stored.selected ? "1" : "0";
        inserted = execute(sql,
                           "INSERT INTO integrations (id, client_id, user_id, connector, user_identifier, auth_string,"
                           " auth_scopes, selected, created_at, updated_at) VALUES (:id, :client_id, :user_id,"
                           " :connector, :user_identifier, :auth_string, :auth_scopes, " +
                               selected +
                               ", :created_at, :updated_at)"
                               " ON CONFLICT (client_id, user_id, connector, user_identifier) DO NOTHING",
                           {stored.id, stored.client_id, stored.user_id, stored.connector, stored.user_identifier,
                            sealed, scopes, stored.created_at, stored.updated_at}) > 0;
    });
    if (!inserted) {
        throw UserAlreadyExistsException("An integration of " + record.connector + " for " + record.user_identifier +
                                         " already exists.");
    }
    return stored;
}

std::optional<ThirdPartyIntegrationAuth> SqlIntegrationService::get_integration(const std::string& client_id,
                                                                                const std::string& user_id,
                                                                                const std::string& connector,
                                                                                const std::string& user_identifier) const {
    std::optional<ThirdPartyIntegrationAuth> found;
    const Rows rows(*secret_box_);
    database_->with_session([&](soci::session& sql) {
        found = first(select_rows(sql, rows, std::string(kOwner) + " AND user_identifier = :user_identifier",
                                  {client_id, user_id, connector, user_identifier}));
    });
    return found;
}

std::optional<ThirdPartyIntegrationAuth> SqlIntegrationService::get_specific_or_default_integration(
    const std::string& client_id, const std::string& user_id, const std::string& connector,
    const std::optional<std::string>& user_identifier) const {
    if (user_identifier && !user_identifier->empty()) {
        return get_integration(client_id, user_id, connector, *user_identifier);
    }
    std::optional<ThirdPartyIntegrationAuth> found;
    const Rows rows(*secret_box_);
    database_->with_session([&](soci::session& sql) {
        // The selected record; should the mark ever be missing, the latest one.
        found = first(select_rows(sql, rows, kOwner, {client_id, user_id, connector},
                                  " ORDER BY selected DESC, updated_at DESC, id LIMIT 1"));
    });
    return found;
}

std::vector<ThirdPartyIntegrationAuth> SqlIntegrationService::get_integrations(const std::string& client_id,
                                                                               const std::string& user_id,
                                                                               const std::string& connector) const {
    std::vector<ThirdPartyIntegrationAuth> records;
    const Rows rows(*secret_box_);
    database_->with_session(
        [&](soci::session& sql) { records = select_rows(sql, rows, kOwner, {client_id, user_id, connector}); });
    return records;
}

bool SqlIntegrationService::has_integration(const std::string& client_id, const std::string& user_id,
                                            const std::string& connector) const {
    int count = 0;
    database_->with_session([&](soci::session& sql) {
        sql << std::string("SELECT COUNT(*) FROM integrations WHERE ") + kOwner, soci::use(client_id),
            soci::use(user_id), soci::use(connector), soci::into(count);
    });
    return count > 0;
}

void SqlIntegrationService::set_selected_integration(const std::string& client_id, const std::string& user_id,
                                                     const std::string& connector, const std::string& user_identifier) {
    bool found = false;
    const Owner owner{client_id, user_id, connector};
    database_->in_transaction([&](soci::session& sql) {
        lock_owner(*database_, sql, owner);
        int count = 0;
        sql << std::string("SELECT COUNT(*) FROM integrations WHERE ") + kOwner + " AND user_identifier = :ui",
            soci::use(client_id), soci::use(user_id), soci::use(connector), soci::use(user_identifier),
            soci::into(count);
        found = count > 0;
        if (!found) return;
        execute(sql,
                std::string("UPDATE integrations SET selected = CASE WHEN user_identifier = :ui THEN 1 ELSE 0 END"
                            " WHERE ") +
                    kOwner,
                {user_identifier, client_id, user_id, connector});
    });
    if (!found) throw NotFoundException("Integration not found.");
}

ThirdPartyIntegrationAuth SqlIntegrationService::update_integration_auth(const ThirdPartyIntegrationAuth& record,
                                                                         const std::string& auth_string,
                                                                         const std::vector<std::string>& auth_scopes) {
    std::string id = record.id;
    if (id.empty()) {
        const auto stored = get_integration(record.client_id, record.user_id, record.connector, record.user_identifier);
        if (!stored) throw NotFoundException("Integration not found.");
        id = stored->id;
    }
    const std::string sealed = secret_box_->seal(auth_string, credential_place(id));
    const std::string scopes = scopes_text(auth_scopes);
    const std::string now = utc_now_iso();
    std::optional<ThirdPartyIntegrationAuth> updated;
    const Rows rows(*secret_box_);
    database_->in_transaction([&](soci::session& sql) {
        if (execute(sql, "UPDATE integrations SET auth_string = :a, auth_scopes = :s, updated_at = :u WHERE id = :id",
                    {sealed, scopes, now, id}) == 0) {
            return;
        }
        updated = first(select_rows(sql, rows, "id = :id", {id}));
    });
    if (!updated) throw NotFoundException("Integration not found.");
    return std::move(*updated);
}

void SqlIntegrationService::delete_integration(const std::string& client_id, const std::string& user_id,
                                               const std::string& connector, const std::string& user_identifier) {
    bool deleted = false;
    database_->in_transaction([&](soci::session& sql) {
        std::string id;
        sql << std::string("SELECT id FROM integrations WHERE ") + kOwner + " AND user_identifier = :ui",
            soci::use(client_id), soci::use(user_id), soci::use(connector), soci::use(user_identifier), soci::into(id);
        if (!sql.got_data()) return;
        deleted = delete_by_id(*database_, sql, id);
    });
    if (!deleted) throw NotFoundException("Integration not found.");
}

std::vector<ThirdPartyIntegrationAuth> SqlIntegrationService::get_integrations_by_connector(
    const std::string& connector) const {
    std::vector<ThirdPartyIntegrationAuth> records;
    const Rows rows(*secret_box_);
    database_->with_session(
        [&](soci::session& sql) { records = select_rows(sql, rows, "connector = :connector", {connector}); });
    return records;
}

std::size_t SqlIntegrationService::delete_integrations(const std::vector<std::string>& ids) {
    std::size_t deleted = 0;
    database_->in_transaction([&](soci::session& sql) {
        for (const auto& id : ids) deleted += delete_by_id(*database_, sql, id) ? 1 : 0;
    });
    return deleted;
}

}  // namespace vesk_core::store
