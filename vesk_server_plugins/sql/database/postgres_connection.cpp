#include "vesk_server_plugins/sql/database/postgres_connection.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/sql/database/client_read_charge.hpp"
#include "vesk_server_plugins/sql/database/connection_support.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/database/postgres_values.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

using vesk_core::Json;

constexpr unsigned int kBoolOid = 16;
constexpr unsigned int kInt4Oid = 23;
constexpr unsigned int kInt8Oid = 20;
constexpr unsigned int kNumericOid = 1700;

// libpq sets aside for a message it reads up to twice its length (its buffer doubles until
// the message fits).
constexpr std::size_t kLibpqReservationFactor = 2;

// Connection options a URL may carry. The URL itself names host, port, user, password
// and database; options that would read files or credentials of this server (service,
// passfile, client certificates) or change the protocol (replication) are refused.
constexpr std::array<std::string_view, 22> kPostgresOptions = {
    "sslmode", "sslrootcert", "sslcrl", "sslcrldir", "sslcompression", "sslsni", "ssl_min_protocol_version",
    "ssl_max_protocol_version", "application_name", "fallback_application_name", "options", "connect_timeout",
    "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
    "target_session_attrs", "gssencmode", "channel_binding", "krbsrvname", "client_encoding"};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// "LIMIT :n" must see a whole number: integers go as int4/int8 by size (as literals
// would), other numbers as numeric, booleans as bool, lists as array literals and
// everything else as untyped text the statement gives a type to.
std::string array_literal(const Json& list);

std::string array_element(const Json& value) {
    if (value.is_null()) return "NULL";
    if (value.is_array()) return array_literal(value);
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string array_literal(const Json& list) {
    std::string out = "{";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += array_element(list[i]);
    }
    out.push_back('}');
    return out;
}

struct Parameter {
    std::optional<std::string> text;
    unsigned int oid = 0;
};

Parameter parameter_of(const Json& value) {
    if (value.is_null()) return {std::nullopt, 0};
    if (value.is_string()) return {value.get<std::string>(), 0};
    if (value.is_boolean()) return {value.get<bool>() ? "true" : "false", kBoolOid};
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return {std::to_string(n), n <= INT32_MAX ? kInt4Oid : n <= INT64_MAX ? kInt8Oid : kNumericOid};
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return {std::to_string(n), n >= INT32_MIN && n <= INT32_MAX ? kInt4Oid : kInt8Oid};
    }
    if (value.is_number_float()) return {value.dump(), kNumericOid};
    if (value.is_array()) return {array_literal(value), 0};
    return {value.dump(), 0};
}

// libpq reads each parameter as a C string, which would end at a NUL; PostgreSQL text
// cannot hold one anyway, so such a value is refused rather than cut short.
Parameter text_parameter(const std::string& name, const Json& value) {
    Parameter parameter = parameter_of(value);
    if (parameter.text && parameter.text->find('\0') != std::string::npos) {
        throw StatementError("The value of bind parameter '" + name +
                             "' holds a NUL character (\\u0000), which PostgreSQL text cannot store");
    }
    return parameter;
}

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};

struct PgCancelDeleter {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};

// The rows of one result as libpq hands them over: in single-row mode one result per row
// and a last one without rows; a whole result where that mode did not take.
class PgRows {
public:
    explicit PgRows(std::size_t max_bytes) : text_(max_bytes) {}

    // Adds the rows of `result`; false once the rows pass the answer limit.
    bool add(PGresult* result) {
        const int count = PQntuples(result);
        if (count == 0) return true;
        if (!text_.described()) describe(result);
        const int columns = PQnfields(result);
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < columns; ++c) {
                const auto column = static_cast<std::size_t>(c);
                if (PQgetisnull(result, r, c) != 0) {
                    text_.set(column, nullptr);
                    continue;
                }
                const std::string_view value(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c)));
                const PgColumnType& type = types_[column];
                // numeric's digits are a text in the answer, as text is.
                if ((type.kind == PgKind::text || type.kind == PgKind::numeric) && !type.is_array) {
                    text_.set_text(column, value);
                } else {
                    text_.set(column, pg_value(type, value));
                }
            }
            if (!text_.end_row()) return false;
        }
        return true;
    }

    // The rows read so far as one result; the next add() starts another.
    QueryResult take() {
        QueryResult out;
        out.returns_rows = true;
        out.affected_rows = static_cast<long long>(text_.rows());
        out.rows_text = text_.take();
        types_.clear();
        return out;
    }

    // Drops the rows read so far at once, not when the text's last result has come.
    void discard() {
        text_.clear();
        types_.clear();
    }

private:
    void describe(PGresult* result) {
        const int columns = PQnfields(result);
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            names.emplace_back(PQfname(result, c));
            types_.push_back(pg_column_type(PQftype(result, c)));
        }
        text_.describe(names);
    }

    RowText text_;
    std::vector<PgColumnType> types_;
};

void ignore_notice(void*, const PGresult*) {}

class PostgresConnection final : public Connection {
public:
    PostgresConnection(PGconn* conn, const SqlSettings& settings) : conn_(conn), settings_(settings) {
        PQsetNoticeReceiver(conn, &ignore_notice, nullptr);
        if (PQsetnonblocking(conn, 1) != 0) throw InterfaceError(trimmed(PQerrorMessage(conn)));
        session_setup_ = "SET statement_timeout = " +
                         std::to_string(std::chrono::milliseconds(settings.statement_timeout).count()) +
                         "; SET DateStyle = 'ISO'; SET IntervalStyle = 'iso_8601'; SET bytea_output = 'hex'";
        if (PQserverVersion(conn) < 120000) session_setup_ += "; SET extra_float_digits = 3";
        exec_control(session_setup_);
    }

    QueryResult run(const ParsedStatement& statement, const Json* variables) override {
        std::string text = statement.pieces.front();
        std::vector<Parameter> parameters;
        std::vector<std::string> distinct;
        for (std::size_t i = 0; i < statement.names.size(); ++i) {
            const std::string& name = statement.names[i];
            auto found = std::find(distinct.begin(), distinct.end(), name);
            if (found == distinct.end()) {
                parameters.push_back(text_parameter(name, placeholder_value(variables, name)));
                distinct.push_back(name);
                found = distinct.end() - 1;
            }
            text += '$';
            text += std::to_string(found - distinct.begin() + 1);
            text += statement.pieces[i + 1];
        }

        const auto deadline = Clock::now() + settings_.statement_timeout + settings_.client_grace;
        int sent;
        if (parameters.empty()) {
            sent = PQsendQuery(conn_.get(), text.c_str());
        } else {
            std::vector<const char*> values;
            std::vector<unsigned int> types;
            for (const auto& parameter : parameters) {
                values.push_back(parameter.text ? parameter.text->c_str() : nullptr);
                types.push_back(parameter.oid);
            }
            sent = PQsendQueryParams(conn_.get(), text.c_str(), static_cast<int>(parameters.size()), types.data(),
                                     values.data(), nullptr, nullptr, 0);
        }
        if (sent == 0) fail_connection();
        // Rows come one by one, so memory follows the answer limit rather than the result;
        // were the mode refused, whole results would still be read right.
        PQsetSingleRowMode(conn_.get());

        AnswerChooser answer;
        PgRows rows(settings_.max_result_bytes);
        std::optional<std::string> error;
        bool operational = false;
        bool too_large = false;
        // What stopped the rows being read when it was not the answer limit (the call's or
        // the process's budget refusing the text they grow): thrown once the connection is
        // read to its end, so that it serves the next caller.
        std::exception_ptr stopped;
        const auto past_the_limit = [&] {
            too_large = true;
            rows.discard();
            cancel_running_statement(stopped);
        };
        const auto add_rows = [&](PGresult* result) {
            try {
                return rows.add(result);
            } catch (...) {
                stopped = std::current_exception();
                return false;
            }
        };
        ClientReadCharge reading(settings_.max_result_bytes, kLibpqReservationFactor);
        const auto read_all = [&](auto&& handle) {
            try {
                collect(deadline, handle, &reading);
            } catch (...) {
                // Stopped amid a result (a value refused as it began to arrive among them):
                // the rest is not read, and the connection is given up.
                usable_ = false;
                throw;
            }
        };
        // A row read once libpq's buffer had grown large (the connection is then closed after
        // the call) is written only after the rest is read: its text is then written after the
        // connection, and that buffer with it, is gone, so the value is held by libpq's result
        // and the text alone, not by the buffer as well.
        ResultPtr deferred;
        bool deferred_ends_rows = false;  // the rows' last result came after it
        const auto write_deferred = [&] {
            if (!deferred) return;
            const ResultPtr row = std::move(deferred);
            if (!add_rows(row.get())) {
                past_the_limit();
                return;
            }
            if (std::exchange(deferred_ends_rows, false)) answer.add(rows.take());
        };
        read_all([&](ResultPtr& result) {
            // Once past the limit, what the server still sends (the cancellation's error
            // among it) is read and dropped.
            if (too_large) return;
            const ExecStatusType status = PQresultStatus(result.get());
            if (status != PGRES_TUPLES_OK || PQntuples(result.get()) != 0 || deferred_ends_rows) write_deferred();
            if (too_large) return;
            switch (status) {
                case PGRES_SINGLE_TUPLE:
                    if (error) break;
                    if (reading.grew_large()) {
                        deferred = std::move(result);
                    } else if (!add_rows(result.get())) {
                        past_the_limit();
                    }
                    break;
                case PGRES_TUPLES_OK:
                    if (error) break;
                    if (deferred) {
                        deferred_ends_rows = true;
                        break;
                    }
                    if (!add_rows(result.get())) {
                        past_the_limit();
                        break;
                    }
                    answer.add(rows.take());
                    break;
                case PGRES_COMMAND_OK:
                case PGRES_EMPTY_QUERY:
                    if (!error) answer.add(count_of(result.get()));
                    break;
                case PGRES_COPY_IN:
                case PGRES_COPY_OUT:
                case PGRES_COPY_BOTH:
                    // COPY needs a data stream this road does not have.
                    usable_ = false;
                    throw StatementError("COPY is not supported; use INSERT or SELECT");
                default:
                    if (!error) {
                        error = error_text(result.get());
                        operational = is_operational(result.get());
                    }
                    break;
            }
        });
        // libpq's buffer grown for a large value stays as large for the connection's life:
        // such a connection is closed after the call (which ends its transaction too)
        // rather than kept in the pool.
        const bool keep = !reading.grew_large();
        if (too_large) {
            if (keep) {
                roll_back_quietly(statement, deadline);
            } else {
                usable_ = false;
            }
            if (stopped) std::rethrow_exception(stopped);
            throw ResultTooLarge(settings_.max_result_bytes);
        }
        if (error && !keep) usable_ = false;
        if (usable_) finish_transaction(!error, deadline);
        if (error) {
            // What a failed text did inside its transaction is rolled back already;
            // LISTEN and the like are not transactional.
            if (usable() && !statement.leaves_no_session_state) reset_quietly(deadline);
            if (operational) throw OperationalError(*error);
            throw StatementError(*error);
        }
        if (!keep) {
            close_now();
        } else if (!statement.leaves_no_session_state) {
            reset_session(deadline);
        }
        if (deferred) {
            reading.closed();
            write_deferred();
            if (too_large) {
                if (stopped) std::rethrow_exception(stopped);
                throw ResultTooLarge(settings_.max_result_bytes);
            }
        }
        return answer.take();
    }

    bool usable() const override { return usable_ && PQstatus(conn_.get()) == CONNECTION_OK; }

    bool still_open() override { return usable() && idle_socket_is_quiet(PQsocket(conn_.get())); }

private:
    // Reads every result of the query sent last, handing each to `handle`; with `charge`,
    // what libpq holds meanwhile is charged as it grows (ClientReadCharge).
    template <class Handle>
    void collect(Clock::time_point deadline, Handle&& handle, ClientReadCharge* charge = nullptr) {
        PGconn* conn = conn_.get();
        for (;;) {
            const int flushed = PQflush(conn);
            if (flushed == 0) break;
            if (flushed < 0) fail_connection();
            await(POLLIN | POLLOUT, deadline);
            if (PQconsumeInput(conn) == 0) fail_connection();
        }
        // Read once after each run of libpq's calls, and again before the next where our own
        // code ran between (the handler, the wait): what it makes is not the library's.
        std::int64_t since = charge != nullptr ? charge->mark() : 0;
        const auto charged = [&](bool reading) {
            if (charge != nullptr) since = charge->charge(since, reading);
        };
        for (;;) {
            // libpq reads a message's header here and sets its whole length aside.
            while (PQisBusy(conn) != 0) {
                charged(true);
                await(POLLIN, deadline);
                if (charge != nullptr) since = charge->mark();
                if (PQconsumeInput(conn) == 0) fail_connection();
                charged(true);
            }
            ResultPtr result(PQgetResult(conn));
            charged(false);
            if (!result) break;
            handle(result);  // which may keep it
            if (charge != nullptr) since = charge->mark();
            // The result is libpq's memory until it is cleared: what clearing gives back is
            // counted with the calls that follow, as its taking was.
            result.reset();
        }
        if (PQstatus(conn) != CONNECTION_OK) fail_connection();
    }

    // Asks the server to stop the statement it runs, so that the rows it has not sent are
    // never sent; those already on their way are read and dropped. A statement that had
    // ended is not touched: the server ignores a cancellation between queries. When the
    // request cannot be made the connection is given up instead of read to its end, and
    // `stopped` (else the answer limit's refusal) is thrown.
    void cancel_running_statement(const std::exception_ptr& stopped) {
        const std::unique_ptr<PGcancel, PgCancelDeleter> cancel(PQgetCancel(conn_.get()));
        std::array<char, 256> error{};
        const vesk_core::threading::BlockingRegion waiting;
        if (!cancel || PQcancel(cancel.get(), error.data(), static_cast<int>(error.size())) == 0) {
            usable_ = false;
            if (stopped) std::rethrow_exception(stopped);
            throw ResultTooLarge(settings_.max_result_bytes);
        }
    }

    void await(short events, Clock::time_point deadline) {
        const vesk_core::threading::BlockingRegion waiting;
        if (wait_socket(PQsocket(conn_.get()), events, deadline) == 0) {
            usable_ = false;
            throw OperationalError("The database did not answer within " +
                                   std::to_string((settings_.statement_timeout + settings_.client_grace).count()) +
                                   " seconds");
        }
    }

    // Ends the connection at once (its buffers go with it); the pool drops it.
    void close_now() noexcept {
        conn_.reset();
        usable_ = false;
    }

    [[noreturn]] void fail_connection() {
        usable_ = false;
        std::string message = trimmed(PQerrorMessage(conn_.get()));
        if (message.empty()) message = "The connection to the database was lost";
        throw OperationalError(message);
    }

    // Runs statements of our own (setup, transaction end, reset); any failure leaves the
    // connection unfit for reuse.
    void exec_control(const std::string& text, std::optional<Clock::time_point> deadline = std::nullopt) {
        // What libpq keeps for the statements it ran (its command queue's entries, its
        // messages) stays with the pooled connection, past a heavy query that ends with them.
        const vesk_core::memory::OutsideHeavyWork kept_with_the_connection;
        const auto until = deadline.value_or(Clock::now() + settings_.connect_timeout + settings_.client_grace);
        if (PQsendQuery(conn_.get(), text.c_str()) == 0) fail_connection();
        std::optional<std::string> error;
        collect(until, [&](const ResultPtr& result) {
            const auto status = PQresultStatus(result.get());
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !error) error = error_text(result.get());
        });
        if (error) {
            usable_ = false;
            throw OperationalError(*error);
        }
    }

    void finish_transaction(bool succeeded, Clock::time_point deadline) {
        switch (PQtransactionStatus(conn_.get())) {
            case PQTRANS_IDLE:
                return;
            case PQTRANS_INTRANS:
                exec_control(succeeded ? "COMMIT" : "ROLLBACK", deadline);
                return;
            case PQTRANS_INERROR:
                exec_control("ROLLBACK", deadline);
                return;
            default:
                usable_ = false;
                return;
        }
    }

    // Ends the transaction of a text refused on this side and puts the session back; a
    // failure only gives the connection up.
    void roll_back_quietly(const ParsedStatement& statement, Clock::time_point deadline) noexcept {
        try {
            finish_transaction(false, deadline);
            if (usable() && !statement.leaves_no_session_state) reset_session(deadline);
        } catch (...) {
            usable_ = false;
        }
    }

    void reset_quietly(Clock::time_point deadline) noexcept {
        try {
            reset_session(deadline);
        } catch (...) {
            usable_ = false;
        }
    }

    void reset_session(Clock::time_point deadline) {
        exec_control("DISCARD ALL", deadline);
        exec_control(session_setup_, deadline);
    }

    static QueryResult count_of(PGresult* result) {
        QueryResult out;
        const char* tuples = PQcmdTuples(result);
        out.affected_rows = (tuples != nullptr && *tuples != '\0') ? std::stoll(tuples) : 0;
        return out;
    }

    static std::string error_text(PGresult* result) {
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        std::string text = primary != nullptr ? primary : trimmed(PQresultErrorMessage(result));
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) text += "\nDETAIL: " + std::string(detail);
        if (const char* hint = PQresultErrorField(result, PG_DIAG_MESSAGE_HINT)) text += "\nHINT: " + std::string(hint);
        return text;
    }

    // Connection failures, shutdowns, cancellations (the statement time-out among them),
    // exhausted resources, and failures of the server itself are the operational kind;
    // everything else the server refuses is the statement's.
    static bool is_operational(PGresult* result) {
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (state == nullptr) return true;
        const std::string_view code(state);
        const std::string_view error_class = code.substr(0, 2);
        return error_class == "08" || error_class == "53" || error_class == "58" || error_class == "XX" ||
               code.substr(0, 3) == "57P" || code == "57014";
    }

    std::unique_ptr<PGconn, PgConnDeleter> conn_;
    SqlSettings settings_;
    std::string session_setup_;
    bool usable_ = true;
};

}  // namespace

std::unique_ptr<Connection> open_postgres_connection(const ConnectionTarget& target, const SqlSettings& settings) {
    long long connect_timeout = settings.connect_timeout.count();
    std::vector<std::pair<std::string, std::string>> options;
    for (const auto& [key, value] : target.options) {
        if (std::find(kPostgresOptions.begin(), kPostgresOptions.end(), key) == kPostgresOptions.end()) {
            throw DatabaseError("Unsupported PostgreSQL connection option '" + key + "'");
        }
        if (key == "client_encoding") continue;  // results are always read as UTF-8
        if (key == "connect_timeout") {
            // A URL may shorten the connect time-out, never lift it.
            try {
                const long long asked = std::stoll(value);
                if (asked > 0) connect_timeout = std::min(connect_timeout, asked);
            } catch (const std::exception&) {
                throw DatabaseError("Invalid connect_timeout option '" + value + "'");
            }
            continue;
        }
        options.emplace_back(key, value);
    }
    const std::string port = std::to_string(target.port.value_or(5432));
    const std::string timeout = std::to_string(connect_timeout);
    std::vector<const char*> keys = {"host", "port", "user", "password", "dbname", "connect_timeout",
                                     "client_encoding", "passfile"};
    std::vector<const char*> values = {target.host.c_str(),     port.c_str(), target.username.c_str(),
                                       target.password.c_str(), target.database.empty() ? nullptr : target.database.c_str(),
                                       timeout.c_str(),         "UTF8",
                                       // Never this server's own password file.
                                       "/dev/null"};
    for (const auto& [key, value] : options) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    errno = 0;  // what is left after a failed connect tells a process out of descriptors
    std::unique_ptr<PGconn, PgConnDeleter> conn(PQconnectdbParams(keys.data(), values.data(), 0));
    const int connect_errno = errno;
    if (!conn) throw InterfaceError("Out of memory while connecting to the database");
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        if (vesk_core::threading::is_descriptor_limit(connect_errno)) {
            vesk_core::threading::refuse_at_descriptor_limit("a connection to the database");
        }
        throw OperationalError(trimmed(PQerrorMessage(conn.get())));
    }
    PGconn* raw = conn.release();
    return std::make_unique<PostgresConnection>(raw, settings);
}

}  // namespace vesk_server_plugins::sql::database
