#pragma once
// The SQL store behind clients, users, tokens and integrations: embedded SQLite (a file
// in the data folder, WAL mode, busy time-out) or PostgreSQL, through a SOCI session
// pool. The schema is created and migrated when the database is opened.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
class connection_pool;
}  // namespace soci

namespace vesk_core::store {

enum class DatabaseKind { Sqlite, Postgresql };

struct DatabaseOptions {
    DatabaseKind kind = DatabaseKind::Sqlite;
    // SQLite: the file path. PostgreSQL: a libpq connection string or URI.
    std::string target;
    // PostgreSQL only: the schema to work in (created when missing); letters, digits and
    // '_' only.
    std::optional<std::string> schema;
    std::size_t pool_size = 8;
    std::chrono::milliseconds busy_timeout = std::chrono::seconds(10);
};

class Database {
public:
    // Opens the pool and migrates the schema. Raises ServiceUnavailable "Store
    // unavailable" when the database cannot be reached, or, on SQLite, when the store
    // file, its -wal or -shm file cannot be written (the cause names the file).
    static std::shared_ptr<Database> open(const DatabaseOptions& options);
    // SQLite under `data_dir` (vesk.db) unless `database_url` (postgres:// or
    // postgresql://) is given.
    static std::shared_ptr<Database> open_default(const std::optional<std::string>& database_url,
                                                  const std::string& data_dir);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DatabaseKind kind() const noexcept { return options_.kind; }
    static constexpr int kSchemaVersion = 2;
    int schema_version();

    // Runs `work` with a session of the pool. SOCI errors become ServiceUnavailable 503
    // "Store unavailable" (connection lost, a store that cannot be written: read-only,
    // full, locked past the busy time-out; the driver's text is logged, never answered)
    // or InternalError "Store error: ..." (a 500 whose SQL text stays in the log). On
    // SQLite a -shm file that can no longer be written is refused before SQLite maps it.
    void with_session(const std::function<void(soci::session&)>& work);
    // The same inside a transaction (BEGIN IMMEDIATE on SQLite, so that a read followed
    // by a write never fails on a concurrent writer); rolled back when `work` throws.
    void in_transaction(const std::function<void(soci::session&)>& work);

    // For maintenance and tests, so callers need no SOCI: one statement with text
    // parameters bound in order. execute gives the rows affected; query_text gives the
    // first column of the first row as text (none when there is no row or it is NULL).
    long long execute(const std::string& statement, const std::vector<std::string>& parameters = {});
    std::optional<std::string> query_text(const std::string& statement,
                                          const std::vector<std::string>& parameters = {});

    struct Token {};
    Database(Token, DatabaseOptions options);

private:
    void migrate();
    void create_schema(soci::session& session);
    void prepare_session(soci::session& session);

    DatabaseOptions options_;
    std::string shm_path_;
    std::unique_ptr<soci::connection_pool> pool_;
};

// Whether `error` (thrown by SOCI) is a unique-constraint violation.
bool is_unique_violation(const std::exception& error);

}  // namespace vesk_core::store
