#include "vesk_core/store/database.hpp"

#include "vesk_core/store/soci.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/private_files.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/sqlite_files.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::store {
namespace {

// Each step brings the schema from version N to N + 1.
const std::vector<std::vector<std::string>>& migrations() {
    static const std::vector<std::vector<std::string>> steps = {{
        "CREATE TABLE clients ("
        " id VARCHAR(36) PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " api_key_hash VARCHAR(64) NOT NULL UNIQUE,"
        " can_get_integrations INTEGER NOT NULL DEFAULT 0,"
        " created_at VARCHAR(32) NOT NULL)",
        "CREATE TABLE users ("
        " id VARCHAR(36) PRIMARY KEY,"
        " identifier TEXT NOT NULL UNIQUE,"
        " created_at VARCHAR(32) NOT NULL)",
        "CREATE TABLE user_tokens ("
        " id VARCHAR(36) PRIMARY KEY,"
        " user_id VARCHAR(36) NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " client_id VARCHAR(36) NOT NULL REFERENCES clients(id) ON DELETE CASCADE,"
        " token_hash VARCHAR(64) NOT NULL UNIQUE,"
        " created_at VARCHAR(32) NOT NULL,"
        " expires_at BIGINT)",
        "CREATE INDEX user_tokens_by_user ON user_tokens (user_id, client_id)",
        // Integrations name their client and user without foreign keys: an integration
        // outlives neither in practice, and the plug-ins' identity step vouches for both.
        "CREATE TABLE integrations ("
        " id VARCHAR(36) PRIMARY KEY,"
        " client_id VARCHAR(36) NOT NULL,"
        " user_id VARCHAR(36) NOT NULL,"
        " connector VARCHAR(128) NOT NULL,"
        " user_identifier TEXT NOT NULL,"
        " auth_string TEXT NOT NULL,"
        " auth_scopes TEXT NOT NULL,"
        " selected INTEGER NOT NULL DEFAULT 0,"
        " created_at VARCHAR(32) NOT NULL,"
        " updated_at VARCHAR(32) NOT NULL,"
        " UNIQUE (client_id, user_id, connector, user_identifier))",
        "CREATE INDEX integrations_by_connector ON integrations (connector)",
    }, {
        // One value sealed with the credential key at the first start (secret_key_check.hpp).
        "CREATE TABLE secret_key_check ("
        " id INTEGER PRIMARY KEY,"
        " sealed TEXT NOT NULL)",
    }};
    return steps;
}

std::string sqlite_connect_string(const std::string& path) {
    std::string quoted;
    for (const char c : path) {
        if (c == '"') throw std::invalid_argument("The database path must not contain '\"'");
        quoted += c;
    }
    return "db=\"" + quoted + "\"";
}

// Schema names go into statements as identifiers, so only a plain name is accepted.
bool is_identifier(const std::string& name) {
    if (name.empty() || name.size() > 63 || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string percent_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string libpq_value(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// SOCI hands libpq a keyword/value string, so a postgresql:// address is rewritten into
// that form (user, password, host, port, database and query parameters, percent-decoded).
std::string postgres_connect_string(const std::string& target) {
    std::string rest;
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (target.rfind(scheme, 0) == 0) rest = target.substr(std::string(scheme).size());
    }
    if (rest.empty()) return target;
    std::string query;
    if (const auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string database;
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        database = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    std::string out;
    const auto add = [&](const std::string& key, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += ' ';
        out += key + "=" + libpq_value(percent_decode(value));
    };
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const auto colon = credentials.find(':');
        add("user", credentials.substr(0, colon));
        if (colon != std::string::npos) add("password", credentials.substr(colon + 1));
    }
    std::string host = rest;
    std::string port;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close != std::string::npos) {
            if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
            host = host.substr(1, close - 1);
        }
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    add("host", host);
    add("port", port);
    add("dbname", database);
    std::size_t start = 0;
    while (start < query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && is_identifier(pair.substr(0, eq))) add(pair.substr(0, eq), pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

std::string message_of(const soci::soci_error& error) { return error.get_error_message(); }

[[noreturn]] void store_unavailable(const std::string& cause) {
    log::get("vesk_core.store")->error("Store unavailable: {}", cause);
    throw ServiceUnavailable("Store unavailable", cause);
}

// Faults of the store itself rather than of a statement: the file or disk cannot take a
// write, the server refuses for want of room or by its operator, the lock stayed held
// past the busy time-out. The caller can do nothing about these but try later.
bool is_store_fault(const soci::soci_error& error) {
    if (const auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&error)) {
        switch (lite->result() & 0xFF) {  // the primary code of an extended one
            case 3:   // SQLITE_PERM
            case 5:   // SQLITE_BUSY
            case 6:   // SQLITE_LOCKED
            case 7:   // SQLITE_NOMEM
            case 8:   // SQLITE_READONLY
            case 10:  // SQLITE_IOERR
            case 13:  // SQLITE_FULL
            case 14:  // SQLITE_CANTOPEN
            case 15:  // SQLITE_PROTOCOL
            case 22:  // SQLITE_NOLFS
                return true;
            default:
                return false;
        }
    }
    if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&error)) {
        const std::string state = pg->sqlstate();
        // 08 connection, 53 insufficient resources (disk full, out of memory, too many
        // connections), 57 operator intervention (shut down, statement time-out), 58 system
        // error (I/O); 25006 a read-only transaction; 55P03 a lock not had in time.
        const std::string kind = state.substr(0, 2);
        return kind == "08" || kind == "53" || kind == "57" || kind == "58" || state == "25006" || state == "55P03";
    }
    return false;
}

}  // namespace

Database::Database(Token, DatabaseOptions options)
    : options_(std::move(options)),
      shm_path_(options_.kind == DatabaseKind::Sqlite ? sqlite_shm_path(options_.target) : std::string()) {}

Database::~Database() = default;

std::shared_ptr<Database> Database::open(const DatabaseOptions& options) {
    if (options.schema && !is_identifier(*options.schema)) {
        throw std::invalid_argument("A database schema name may hold only letters, digits and '_'");
    }
    // The file holds the credentials: made 0600 before SQLite creates it with the umask's
    // mode; its -wal and -shm files take the same mode from it.
    if (options.kind == DatabaseKind::Sqlite) {
        try {
            helpers::ensure_private_file(options.target);
        } catch (const std::runtime_error& error) {
            store_unavailable(error.what());
        }
        // SQLite would open a file it cannot write read-only and fail only at the first
        // write; a start names the file instead.
        if (const auto fault = sqlite_files_write_fault(options.target)) store_unavailable(*fault);
    }
    auto database = std::make_shared<Database>(Token{}, options);
    auto& opts = database->options_;
    if (opts.pool_size == 0) opts.pool_size = 1;
    database->pool_ = std::make_unique<soci::connection_pool>(opts.pool_size);
    try {
        for (std::size_t i = 0; i < opts.pool_size; ++i) {
            soci::session& session = database->pool_->at(i);
            if (opts.kind == DatabaseKind::Sqlite) {
                session.open(*soci::factory_sqlite3(), sqlite_connect_string(opts.target));
            } else {
                session.open(*soci::factory_postgresql(), postgres_connect_string(opts.target));
                if (i == 0 && opts.schema) database->create_schema(session);
            }
            database->prepare_session(session);
        }
    } catch (const soci::soci_error& error) {
        store_unavailable(message_of(error));
    }
    database->migrate();
    return database;
}

std::shared_ptr<Database> Database::open_default(const std::optional<std::string>& database_url,
                                                 const std::string& data_dir) {
    DatabaseOptions options;
    if (database_url && !database_url->empty()) {
        if (database_url->rfind("postgres://", 0) != 0 && database_url->rfind("postgresql://", 0) != 0) {
            throw std::invalid_argument("VESK_DATABASE_URL must be a postgresql:// address");
        }
        options.kind = DatabaseKind::Postgresql;
        options.target = *database_url;
        return open(options);
    }
    // A folder we create holds the key and the credentials, so only its owner may enter.
    helpers::ensure_private_directory(data_dir);
    options.kind = DatabaseKind::Sqlite;
    options.target = (std::filesystem::path(data_dir) / "vesk.db").string();
    options.pool_size = 4;
    return open(options);
}

void Database::create_schema(soci::session& session) {
    // Asked first: CREATE SCHEMA IF NOT EXISTS would print a notice on standard error at
    // every start after the first.
    long long found = 0;
    session << "SELECT COUNT(*) FROM pg_namespace WHERE nspname = :name", soci::use(*options_.schema), soci::into(found);
    if (found == 0) session << "CREATE SCHEMA IF NOT EXISTS \"" + *options_.schema + "\"";
}

void Database::prepare_session(soci::session& session) {
    if (options_.kind == DatabaseKind::Sqlite) {
        session << "PRAGMA busy_timeout = " + std::to_string(options_.busy_timeout.count());
        session << "PRAGMA journal_mode = WAL";
        session << "PRAGMA synchronous = NORMAL";
        session << "PRAGMA foreign_keys = ON";
    } else {
        if (options_.schema) session << "SET search_path TO \"" + *options_.schema + "\"";
        session << "SET statement_timeout = " + std::to_string(std::max<long long>(1000, options_.busy_timeout.count() * 3));
    }
}

void Database::with_session(const std::function<void(soci::session&)>& work) {
    // A server store is a network round trip; SQLite works on this thread's CPU.
    std::optional<threading::BlockingRegion> remote;
    if (options_.kind == DatabaseKind::Postgresql) remote.emplace();
    if (options_.kind == DatabaseKind::Sqlite) {
        if (const auto fault = shared_memory_write_fault(shm_path_)) store_unavailable(*fault);
    }
    soci::session session(*pool_);
    try {
        work(session);
    } catch (const soci::soci_error& error) {
        const bool lost = error.get_error_category() == soci::soci_error::connection_error || !session.is_connected();
        // SQLite and libpq say "unable to open database file" or "could not create socket"
        // in their own words: asked at once, a store fault of a process with no descriptor
        // left is refused as the limit.
        if ((lost || is_store_fault(error)) && threading::at_descriptor_limit()) {
            threading::refuse_at_descriptor_limit("the store");
        }
        if (!lost) {
            if (is_store_fault(error)) store_unavailable(message_of(error));
            throw InternalError("Store error: " + message_of(error));
        }
        // Ready the pooled session for the next request; the server may be back by then.
        try {
            session.reconnect();
            prepare_session(session);
        } catch (const std::exception&) {
        }
        store_unavailable(message_of(error));
    }
}

void Database::in_transaction(const std::function<void(soci::session&)>& work) {
    with_session([&](soci::session& session) {
        session << (options_.kind == DatabaseKind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            work(session);
            session << "COMMIT";
        } catch (...) {
            try {
                session << "ROLLBACK";
            } catch (const std::exception&) {
            }
            throw;
        }
    });
}

int Database::schema_version() {
    int version = 0;
    with_session([&](soci::session& session) {
        soci::indicator indicator = soci::i_null;
        session << "SELECT MAX(version) FROM schema_version", soci::into(version, indicator);
        if (indicator != soci::i_ok) version = 0;
    });
    return version;
}

void Database::migrate() {
    in_transaction([&](soci::session& session) {
            if (options_.kind == DatabaseKind::Postgresql) {
                // Two servers starting at once take turns.
                session << "SELECT pg_advisory_xact_lock(7405221)";
                // libpq prints a server's notices on standard error, and "already exists,
                // skipping" would greet every start; the setting ends with this transaction.
                session << "SET LOCAL client_min_messages = warning";
            }
            session << "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
            int version = 0;
            soci::indicator indicator = soci::i_null;
            session << "SELECT MAX(version) FROM schema_version", soci::into(version, indicator);
            if (indicator != soci::i_ok) version = 0;
            const int target = static_cast<int>(migrations().size());
            if (version > target) {
                throw VeskException("The store's schema (version " + std::to_string(version) +
                                        ") is newer than this program knows (" + std::to_string(target) + ")",
                                    500);
            }
            for (int step = version; step < target; ++step) {
                for (const auto& statement : migrations()[std::size_t(step)]) session << statement;
                log::get("vesk_core.store")->info("Store schema migrated to version {}", step + 1);
            }
            if (version != target) {
                session << "DELETE FROM schema_version";
                session << "INSERT INTO schema_version (version) VALUES (:v)", soci::use(target);
            }
        });
}

long long Database::execute(const std::string& statement, const std::vector<std::string>& parameters) {
    long long affected = 0;
    with_session([&](soci::session& sql) {
        soci::statement prepared = sql.prepare << statement;
        for (const auto& value : parameters) prepared.exchange(soci::use(value));
        prepared.define_and_bind();
        prepared.execute(true);
        affected = prepared.get_affected_rows();
    });
    return affected;
}

std::optional<std::string> Database::query_text(const std::string& statement,
                                                const std::vector<std::string>& parameters) {
    std::optional<std::string> text;
    with_session([&](soci::session& sql) {
        soci::row row;
        soci::statement prepared = sql.prepare << statement;
        for (const auto& value : parameters) prepared.exchange(soci::use(value));
        prepared.exchange(soci::into(row));
        prepared.define_and_bind();
        if (!prepared.execute(true) || row.size() == 0 || row.get_indicator(0) == soci::i_null) return;
        switch (row.get_properties(0).get_data_type()) {
            case soci::dt_string: text = row.get<std::string>(0); break;
            case soci::dt_integer: text = std::to_string(row.get<int>(0)); break;
            case soci::dt_long_long: text = std::to_string(row.get<long long>(0)); break;
            case soci::dt_unsigned_long_long: text = std::to_string(row.get<unsigned long long>(0)); break;
            case soci::dt_double: text = std::to_string(row.get<double>(0)); break;
            default: throw InternalError("Store error: a column of a type query_text cannot show");
        }
    });
    return text;
}

bool is_unique_violation(const std::exception& error) {
    if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&error)) return pg->sqlstate() == "23505";
    if (const auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&error)) {
        return lite->result() == 19 /* SQLITE_CONSTRAINT */ &&
               lite->get_error_message().find("UNIQUE") != std::string::npos;
    }
    return false;
}

}  // namespace vesk_core::store
