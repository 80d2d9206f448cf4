#include "vesk_server_plugins/sql/database/mysql_connection.hpp"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vesk_server_plugins/sql/database/client_read_charge.hpp"
#include "vesk_server_plugins/sql/database/connection_support.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/database/mysql_values.hpp"
#include "vesk_server_plugins/sql/database/value_forms.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

using vesk_core::Json;

// Server error codes of a statement cut off by the server's time-out or by a kill, and
// of a server out of memory, disk, threads or connections: not the statement's fault.
constexpr std::array<unsigned int, 10> kServerTrouble = {1317, 1969, 3024, 1927, 1021, 1037, 1038, 1040, 1041, 1135};

// The first buffer of a text or binary column read through a prepared statement; a longer
// value is fetched again into a buffer of its own length.
constexpr unsigned long kFirstColumnBuffer = 4096;

// The longest packet the client reads, past the answer limit: a row is one packet, read
// whole into the client's buffer before anything here sees it, so the client refuses a row
// longer than the limit (with this room for the bytes its members' names and the JSON form
// add or save) on its header, before reading it. The protocol's own ceiling is 1 GiB.
constexpr unsigned long kPacketRoomPastTheLimit = 64 * 1024;
constexpr unsigned long kLongestPacket = 1UL << 30;

constexpr std::array<std::string_view, 9> kMysqlOptions = {
    "charset", "connect_timeout", "read_timeout", "write_timeout", "ssl_ca",
    "ssl_capath", "ssl_cipher", "ssl_mode", "ssl_verify_cert"};

void ensure_library() {
    // Must run once before any thread opens a connection.
    static const bool initialized = mysql_library_init(0, nullptr, nullptr) == 0;
    if (!initialized) throw InterfaceError("The MySQL client library could not be initialised");
}

struct MysqlDeleter {
    void operator()(MYSQL* conn) const { mysql_close(conn); }
};
struct StmtDeleter {
    void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
struct ResDeleter {
    void operator()(MYSQL_RES* res) const { mysql_free_result(res); }
};
using ResPtr = std::unique_ptr<MYSQL_RES, ResDeleter>;

unsigned int seconds_option(const std::string& key, const std::string& value, unsigned int ceiling) {
    try {
        const long long asked = std::stoll(value);
        if (asked > 0) return static_cast<unsigned int>(std::min<long long>(asked, ceiling));
        return ceiling;
    } catch (const std::exception&) {
        throw DatabaseError("Invalid " + key + " option '" + value + "'");
    }
}

// One bound parameter with the storage its MYSQL_BIND points into.
struct ParameterSlot {
    std::string text;
    long long integer = 0;
    double number = 0;
    unsigned long length = 0;
    my_bool is_null = 0;
};

// One result column with the storage its MYSQL_BIND points into.
struct ResultSlot {
    MysqlColumn column;
    std::vector<char> buffer;
    long long integer = 0;
    float single = 0;
    double number = 0;
    MYSQL_TIME time{};
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool error = 0;
};

class MysqlConnection final : public Connection {
public:
    MysqlConnection(MYSQL* conn, const ConnectionTarget& target, const SqlSettings& settings)
        : conn_(conn), settings_(settings), database_(target.database) {
        const std::string server = mysql_get_server_info(conn);
        const long long seconds = settings.statement_timeout.count();
        timeout_statement_ = server.find("MariaDB") != std::string::npos
                                 ? "SET SESSION max_statement_time = " + std::to_string(seconds)
                                 : "SET SESSION max_execution_time = " + std::to_string(seconds * 1000);
        set_up_session();
    }

    QueryResult run(const ParsedStatement& statement, const Json* variables) override {
        QueryResult answer;
        try {
            answer = statement.names.empty() ? run_text(statement.pieces.front()) : run_prepared(statement, variables);
        } catch (...) {
            // What the client keeps for the statements that end a query stays with the pooled
            // connection, past a heavy query that ends with them.
            const vesk_core::memory::OutsideHeavyWork kept_with_the_connection;
            if (usable_ && mysql_rollback(conn_.get()) != 0) usable_ = false;
            // Session variables and temporary tables are not undone by the rollback.
            if (usable_ && !statement.leaves_no_session_state) reset_quietly();
            throw;
        }
        const vesk_core::memory::OutsideHeavyWork kept_with_the_connection;
        if (mysql_commit(conn_.get()) != 0) {
            const std::string error = error_text();
            usable_ = false;
            throw OperationalError("Commit failed: " + error);
        }
        if (!statement.leaves_no_session_state) reset_session();
        return answer;
    }

    bool usable() const override { return usable_; }

    bool still_open() override {
        return usable_ && idle_socket_is_quiet(static_cast<int>(mysql_get_socket(conn_.get())));
    }

private:
    void set_up_session() {
        if (mysql_autocommit(conn_.get(), 0) != 0) raise(conn_.get(), true);
        control(timeout_statement_);
    }

    void control(const std::string& text) {
        const vesk_core::threading::BlockingRegion waiting;
        if (mysql_real_query(conn_.get(), text.data(), text.size()) != 0) raise(conn_.get(), true);
    }

    void reset_quietly() noexcept {
        try {
            reset_session();
        } catch (...) {
            usable_ = false;
        }
    }

    void reset_session() {
        if (mysql_reset_connection(conn_.get()) != 0) raise(conn_.get(), true);
        if (!database_.empty() && mysql_select_db(conn_.get(), database_.c_str()) != 0) raise(conn_.get(), true);
        set_up_session();
    }

    std::string error_text() const { return mysql_error(conn_.get()); }

    // Throws the error the connection (or statement) reports. Client-side failures, a
    // failure of our own session statements and a server in trouble are the operational
    // kind (the first two leave the connection unusable); any other server error refused
    // the caller's statement.
    [[noreturn]] void raise_code(unsigned int code, const std::string& message, bool control_failure) {
        if (refused_a_long_packet(code)) {
            // A row past the packet limit, refused on its header: the rest is unread.
            give_up_reading();
            throw ResultTooLarge(settings_.max_result_bytes);
        }
        const bool client_side = code >= 2000 && code < 3000;
        if (client_side || control_failure || code == 1927) usable_ = false;
        if (code == CR_COMMANDS_OUT_OF_SYNC || code == CR_OUT_OF_MEMORY) throw InterfaceError(message);
        if (client_side || control_failure ||
            std::find(kServerTrouble.begin(), kServerTrouble.end(), code) != kServerTrouble.end()) {
            throw OperationalError(message);
        }
        throw StatementError(message);
    }

    // Whether the client stopped reading at a packet past its limit. The client reports that
    // as the connection lost; its own mark tells the two apart: a buffer it could not grow
    // for the packet (1) rather than a socket that failed (2).
    // A prepared statement's fetch leaves the error on the connection, not the statement.
    bool refused_a_long_packet(unsigned int code) const {
        const unsigned int connection_code = mysql_errno(conn_.get());
        for (const unsigned int given : {code, connection_code}) {
            if (given == CR_NET_PACKET_TOO_LARGE || given == ER_NET_PACKET_TOO_LARGE) return true;
        }
        return (code == CR_SERVER_LOST || connection_code == CR_SERVER_LOST) && conn_->net.error == 1;
    }

    [[noreturn]] void raise(MYSQL* conn, bool control_failure = false) {
        raise_code(mysql_errno(conn), mysql_error(conn), control_failure);
    }

    [[noreturn]] void raise(MYSQL_STMT* stmt) { raise_code(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), false); }

    QueryResult run_text(const std::string& text) {
        const vesk_core::threading::BlockingRegion waiting;
        MYSQL* conn = conn_.get();
        if (mysql_real_query(conn, text.data(), text.size()) != 0) raise(conn);
        AnswerChooser answer;
        for (;;) {
            // Rows are read as they come (an unbuffered result), so memory follows the limit.
            ResPtr result(mysql_use_result(conn));
            if (result) {
                answer.add(rows_of_text(result.get()));
            } else if (mysql_field_count(conn) != 0) {
                raise(conn);
            } else {
                QueryResult count;
                count.affected_rows = static_cast<long long>(mysql_affected_rows(conn));
                answer.add(std::move(count));
            }
            const int next = mysql_next_result(conn);
            if (next == -1) break;
            if (next > 0) raise(conn);
        }
        return answer.take();
    }

    QueryResult rows_of_text(MYSQL_RES* result) {
        const unsigned int count = mysql_num_fields(result);
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        std::vector<std::string> names;
        std::vector<MysqlColumn> columns;
        for (unsigned int i = 0; i < count; ++i) {
            names.emplace_back(fields[i].name, fields[i].name_length);
            columns.push_back(mysql_column(fields[i]));
        }
        RowText text(settings_.max_result_bytes);
        text.describe(names);
        ClientReadCharge reading(settings_.max_result_bytes, 0);
        for (;;) {
            MYSQL_ROW row = read_row(reading, [&] { return mysql_fetch_row(result); });
            if (row == nullptr) break;
            const unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned int i = 0; i < count; ++i) {
                if (row[i] == nullptr) {
                    text.set(i, nullptr);
                } else if (columns[i].kind == MysqlKind::text) {
                    text.set_text(i, std::string_view(row[i], lengths[i]));
                } else {
                    text.set(i, mysql_text_value(columns[i], std::string_view(row[i], lengths[i])));
                }
            }
            if (!row_written(text)) give_up_past_the_limit();
        }
        give_up_after_large_read(reading);
        // The end of an unbuffered result and a failure while reading it look the same.
        if (mysql_errno(conn_.get()) != 0) raise(conn_.get());
        QueryResult out;
        out.returns_rows = true;
        out.rows_text = text.take();
        return out;
    }

    // Past the answer limit the rest of the result is not read. Reading it to its end would
    // take as long as the result is large (1.2 s for the rest of 3,000,000 rows on loopback),
    // and KILL QUERY needs a second login and may hit the statement after; shutting the
    // socket ends it at once (0.1 ms): what the library still reads ends at the socket's
    // end, the server stops the statement at its next write, and the connection, given up,
    // rolls back what the text changed.
    [[noreturn]] void give_up_past_the_limit() {
        give_up_reading();
        throw ResultTooLarge(settings_.max_result_bytes);
    }

    void give_up_reading() noexcept {
        ::shutdown(static_cast<int>(mysql_get_socket(conn_.get())), SHUT_RDWR);
        usable_ = false;
    }

    // Reads the next row with `fetch`, noting what the client grew by for it. The client
    // reads a row whole inside the call (bounded by its packet limit), so there is nothing to
    // charge before it is resident; the budget's check of the resident size counts it, and
    // the row's text is charged before it is written.
    template <class Fetch>
    auto read_row(ClientReadCharge& reading, Fetch&& fetch) -> decltype(fetch()) {
        const std::int64_t before = reading.mark();
        auto fetched = fetch();
        reading.charge(before, false);
        return fetched;
    }

    // The client's buffer grown for a large row stays as large for the connection's life:
    // such a connection is closed after the call rather than kept in the pool.
    void give_up_after_large_read(const ClientReadCharge& reading) noexcept {
        if (reading.grew_large()) usable_ = false;
    }

    // Writes the row read into the answer's text; false past the answer limit. A refusal
    // of the text's growth by the call's or the process's budget stops the result as the
    // limit does (the rest unread, the connection given up) and is thrown on: left
    // unread, the result would stay in the way of the next caller's statement.
    bool row_written(RowText& text) {
        try {
            return text.end_row();
        } catch (...) {
            give_up_reading();
            throw;
        }
    }

    QueryResult run_prepared(const ParsedStatement& statement, const Json* variables) {
        const vesk_core::threading::BlockingRegion waiting;
        // Lists expand to one placeholder per element, so each value is still bound.
        std::string text = statement.pieces.front();
        std::vector<const Json*> values;
        static const Json kNull = nullptr;
        for (std::size_t i = 0; i < statement.names.size(); ++i) {
            const Json& value = placeholder_value(variables, statement.names[i]);
            if (value.is_array()) {
                text += "(";
                if (value.empty()) {
                    text += "?";
                    values.push_back(&kNull);
                }
                for (std::size_t k = 0; k < value.size(); ++k) {
                    text += k == 0 ? "?" : ",?";
                    values.push_back(&value[k]);
                }
                text += ")";
            } else {
                text += "?";
                values.push_back(&value);
            }
            text += statement.pieces[i + 1];
        }

        std::unique_ptr<MYSQL_STMT, StmtDeleter> stmt(mysql_stmt_init(conn_.get()));
        if (!stmt) throw InterfaceError("Out of memory while preparing a statement");
        if (mysql_stmt_prepare(stmt.get(), text.data(), text.size()) != 0) raise(stmt.get());

        std::vector<ParameterSlot> slots(values.size());
        std::vector<MYSQL_BIND> binds(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) bind_parameter(*values[i], slots[i], binds[i]);
        if (!binds.empty() && mysql_stmt_bind_param(stmt.get(), binds.data()) != 0) raise(stmt.get());
        if (mysql_stmt_execute(stmt.get()) != 0) raise(stmt.get());

        AnswerChooser answer;
        for (;;) {
            if (mysql_stmt_field_count(stmt.get()) > 0) {
                answer.add(rows_of_statement(stmt.get()));
            } else {
                QueryResult count;
                count.affected_rows = static_cast<long long>(mysql_stmt_affected_rows(stmt.get()));
                answer.add(std::move(count));
            }
            const int next = mysql_stmt_next_result(stmt.get());
            if (next == -1) break;
            if (next > 0) raise(stmt.get());
        }
        return answer.take();
    }

    static void bind_parameter(const Json& value, ParameterSlot& slot, MYSQL_BIND& bind) {
        std::memset(&bind, 0, sizeof bind);
        if (value.is_null()) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            slot.is_null = 1;
            bind.is_null = &slot.is_null;
        } else if (value.is_boolean() || value.is_number_integer()) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            if (value.is_boolean()) {
                slot.integer = value.get<bool>() ? 1 : 0;
            } else if (value.is_number_unsigned()) {
                slot.integer = static_cast<long long>(value.get<std::uint64_t>());
                bind.is_unsigned = 1;
            } else {
                slot.integer = value.get<std::int64_t>();
            }
            bind.buffer = &slot.integer;
        } else if (value.is_number_float()) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            slot.number = value.get<double>();
            bind.buffer = &slot.number;
        } else {
            bind.buffer_type = MYSQL_TYPE_STRING;
            slot.text = value.is_string() ? value.get<std::string>() : value.dump();
            slot.length = static_cast<unsigned long>(slot.text.size());
            bind.buffer = slot.text.data();
            bind.buffer_length = slot.length;
            bind.length = &slot.length;
        }
    }

    // Rows are fetched as they come (no mysql_stmt_store_result), so memory follows the
    // limit; the longest value of a column is not known beforehand, so a value longer
    // than its buffer is fetched again into a larger one.
    QueryResult rows_of_statement(MYSQL_STMT* stmt) {
        ResPtr meta(mysql_stmt_result_metadata(stmt));
        if (!meta) raise(stmt);

        const unsigned int count = mysql_num_fields(meta.get());
        MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
        std::vector<std::string> names;
        std::vector<ResultSlot> slots(count);
        std::vector<MYSQL_BIND> binds(count);
        for (unsigned int i = 0; i < count; ++i) {
            names.emplace_back(fields[i].name, fields[i].name_length);
            bind_result(fields[i], slots[i], binds[i]);
        }
        if (mysql_stmt_bind_result(stmt, binds.data()) != 0) raise(stmt);

        RowText text(settings_.max_result_bytes);
        text.describe(names);
        ClientReadCharge reading(settings_.max_result_bytes, 0);
        for (;;) {
            const int fetched = read_row(reading, [&] { return mysql_stmt_fetch(stmt); });
            if (fetched == MYSQL_NO_DATA) break;
            if (fetched == 1) raise(stmt);
            if (fetched == MYSQL_DATA_TRUNCATED) fetch_cut_values(stmt, slots, binds);
            for (unsigned int i = 0; i < count; ++i) {
                const ResultSlot& slot = slots[i];
                if (slot.is_null == 0 && slot.column.kind == MysqlKind::text && binds[i].buffer_type == MYSQL_TYPE_BLOB) {
                    text.set_text(i, std::string_view(slot.buffer.data(), std::min<std::size_t>(slot.length, slot.buffer.size())));
                } else {
                    text.set(i, result_value(slot));
                }
            }
            if (!row_written(text)) give_up_past_the_limit();
        }
        mysql_stmt_free_result(stmt);
        give_up_after_large_read(reading);
        QueryResult out;
        out.returns_rows = true;
        out.rows_text = text.take();
        return out;
    }

    // Fetches again, each into a buffer of its length, the values of the row just fetched
    // that did not fit their buffers; the larger buffers serve the next rows.
    void fetch_cut_values(MYSQL_STMT* stmt, std::vector<ResultSlot>& slots, std::vector<MYSQL_BIND>& binds) {
        bool rebound = false;
        for (unsigned int i = 0; i < slots.size(); ++i) {
            ResultSlot& slot = slots[i];
            if (slot.error == 0) continue;
            // Only text and byte columns are read into a buffer of their own.
            if (binds[i].buffer_type != MYSQL_TYPE_BLOB || slot.buffer.size() >= slot.length) {
                throw InterfaceError("A column value did not fit its buffer");
            }
            slot.buffer.resize(slot.length);
            binds[i].buffer = slot.buffer.data();
            binds[i].buffer_length = static_cast<unsigned long>(slot.buffer.size());
            if (mysql_stmt_fetch_column(stmt, &binds[i], i, 0) != 0) raise(stmt);
            slot.error = 0;
            rebound = true;
        }
        if (rebound && mysql_stmt_bind_result(stmt, binds.data()) != 0) raise(stmt);
    }

    static void bind_result(const MYSQL_FIELD& field, ResultSlot& slot, MYSQL_BIND& bind) {
        std::memset(&bind, 0, sizeof bind);
        slot.column = mysql_column(field);
        bind.is_null = &slot.is_null;
        bind.length = &slot.length;
        bind.error = &slot.error;
        switch (slot.column.kind) {
            case MysqlKind::integer:
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.is_unsigned = slot.column.is_unsigned ? 1 : 0;
                bind.buffer = &slot.integer;
                return;
            case MysqlKind::floating:
                if (field.type == MYSQL_TYPE_FLOAT) {
                    bind.buffer_type = MYSQL_TYPE_FLOAT;
                    bind.buffer = &slot.single;
                } else {
                    bind.buffer_type = MYSQL_TYPE_DOUBLE;
                    bind.buffer = &slot.number;
                }
                return;
            case MysqlKind::date:
            case MysqlKind::date_time:
            case MysqlKind::time:
                bind.buffer_type = field.type;
                bind.buffer = &slot.time;
                bind.buffer_length = sizeof slot.time;
                return;
            default:
                slot.buffer.resize(std::clamp<unsigned long>(field.length, 1, kFirstColumnBuffer));
                bind.buffer_type = MYSQL_TYPE_BLOB;
                bind.buffer = slot.buffer.data();
                bind.buffer_length = static_cast<unsigned long>(slot.buffer.size());
                return;
        }
    }

    static Json result_value(const ResultSlot& slot) {
        if (slot.is_null != 0) return nullptr;
        switch (slot.column.kind) {
            case MysqlKind::integer:
                if (slot.column.is_unsigned) {
                    const auto value = static_cast<std::uint64_t>(slot.integer);
                    return value <= static_cast<std::uint64_t>(INT64_MAX) ? Json(static_cast<std::int64_t>(value))
                                                                          : Json(value);
                }
                return Json(static_cast<std::int64_t>(slot.integer));
            case MysqlKind::floating:
                if (slot.column.type == MYSQL_TYPE_FLOAT) {
                    // The shortest text that reads back as this float, as the text protocol
                    // writes it, rather than the float widened to double.
                    char buffer[32];
                    const auto end = std::to_chars(buffer, buffer + sizeof buffer, slot.single).ptr;
                    return float_value(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
                }
                return float_value(slot.number);
            case MysqlKind::date:
            case MysqlKind::date_time:
            case MysqlKind::time:
                return mysql_time_value(slot.column, slot.time);
            default:
                return mysql_text_value(slot.column,
                                        std::string_view(slot.buffer.data(), std::min<std::size_t>(slot.length, slot.buffer.size())));
        }
    }

    std::unique_ptr<MYSQL, MysqlDeleter> conn_;
    SqlSettings settings_;
    std::string database_;
    std::string timeout_statement_;
    bool usable_ = true;
};

}  // namespace

std::unique_ptr<Connection> open_mysql_connection(const ConnectionTarget& target, const SqlSettings& settings) {
    ensure_library();
    std::unique_ptr<MYSQL, MysqlDeleter> conn(mysql_init(nullptr));
    if (!conn) throw InterfaceError("Out of memory while connecting to the database");
    MYSQL* raw = conn.get();

    const auto limit = [](std::chrono::seconds value) { return static_cast<unsigned int>(value.count()); };
    unsigned int connect_timeout = limit(settings.connect_timeout);
    unsigned int read_timeout = limit(settings.statement_timeout + settings.client_grace);
    unsigned int write_timeout = read_timeout;
    my_bool enforce_tls = 0;
    my_bool verify_cert = 0;
    for (const auto& [key, value] : target.options) {
        if (std::find(kMysqlOptions.begin(), kMysqlOptions.end(), key) == kMysqlOptions.end()) {
            throw DatabaseError("Unsupported MySQL connection option '" + key + "'");
        }
        if (key == "charset") continue;  // results are always read as utf8mb4
        if (key == "connect_timeout") {
            connect_timeout = seconds_option(key, value, connect_timeout);
        } else if (key == "read_timeout") {
            read_timeout = seconds_option(key, value, read_timeout);
        } else if (key == "write_timeout") {
            write_timeout = seconds_option(key, value, write_timeout);
        } else if (key == "ssl_ca") {
            mysql_options(raw, MYSQL_OPT_SSL_CA, value.c_str());
        } else if (key == "ssl_capath") {
            mysql_options(raw, MYSQL_OPT_SSL_CAPATH, value.c_str());
        } else if (key == "ssl_cipher") {
            mysql_options(raw, MYSQL_OPT_SSL_CIPHER, value.c_str());
        } else if (key == "ssl_verify_cert") {
            verify_cert = value == "1" || value == "true" || value == "True";
        } else if (key == "ssl_mode") {
            std::string mode = value;
            std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::toupper(c); });
            if (mode == "REQUIRED") {
                enforce_tls = 1;
            } else if (mode == "VERIFY_CA" || mode == "VERIFY_IDENTITY") {
                enforce_tls = 1;
                verify_cert = 1;
            } else if (mode != "DISABLED" && mode != "PREFERRED") {
                throw DatabaseError("Invalid ssl_mode option '" + value + "'");
            }
        }
    }
    const unsigned int no_local_files = 0;
    mysql_options(raw, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
    mysql_options(raw, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_options(raw, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
    mysql_options(raw, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
    mysql_options(raw, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned long longest_packet =
        std::min<unsigned long>(settings.max_result_bytes + kPacketRoomPastTheLimit, kLongestPacket);
    mysql_options(raw, MYSQL_OPT_MAX_ALLOWED_PACKET, &longest_packet);
    if (enforce_tls != 0) mysql_options(raw, MYSQL_OPT_SSL_ENFORCE, &enforce_tls);
    if (verify_cert != 0) mysql_options(raw, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify_cert);

    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;
    errno = 0;  // what is left after a failed connect tells a process out of descriptors
    if (mysql_real_connect(raw, target.host.c_str(), target.username.c_str(), target.password.c_str(),
                           target.database.empty() ? nullptr : target.database.c_str(),
                           static_cast<unsigned int>(target.port.value_or(3306)), nullptr, flags) == nullptr) {
        if (vesk_core::threading::is_descriptor_limit(errno)) {
            vesk_core::threading::refuse_at_descriptor_limit("a connection to the database");
        }
        throw OperationalError(mysql_error(raw));
    }
    MYSQL* opened = conn.release();
    return std::make_unique<MysqlConnection>(opened, target, settings);
}

}  // namespace vesk_server_plugins::sql::database
