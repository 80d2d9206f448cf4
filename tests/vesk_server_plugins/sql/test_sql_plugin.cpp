// The SQL plug-in end to end over HTTP and MCP, on both real database servers.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/json_merge.hpp"

#include "sql_host.hpp"
#include "sql_servers.hpp"
#include "support/services_env.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/sql/database/dialect.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace {

using sql_test::Answer;
using sql_test::Json;
using sql_test::SqlHost;
using vesk_server_plugins::sql::database::Dialect;
using vesk_sql_test::SqlServer;

// Only the fixed beginning of the message: what follows "Error: " depends on the server and the
// failure, so the tests compare it as a prefix.
constexpr const char* kConnectionFailed =
    "Database connection failed. This could be due to invalid credentials, incorrect database name, network "
    "issues, or server not whitelisting this IP address. Error: ";

constexpr const char* kNulInUrl =
    "Invalid database configuration: The database URL holds a NUL character";

// Anything but a string, such as the null Json used when "detail" is absent, answers false instead
// of making get throw. Searching backwards from position 0 can match only at the start, and an
// empty prefix matches every string.
bool starts_with(const Json& text, const std::string& prefix) {
    return text.is_string() && text.get<std::string>().rfind(prefix, 0) == 0;
}

// Each test runs once per database server, with a table and a host of its own, so integrations and
// rows left by one test are not seen by the next.
class SqlPlugin : public ::testing::TestWithParam<SqlServer> {
protected:
    void SetUp() override {
        VESK_REQUIRE_SQL_SERVER(GetParam().variable, url_);
        const auto parts = vesk_server_plugins::sql::split_url(url_);
        scheme_ = parts.scheme;
        identifier_ = parts.scheme + ":" + parts.host + ":" + parts.port_text + ":" + *parts.username + ":" +
                      parts.path.substr(1);
        // The same database as url_, split into fields with the port as a number. Tests merge an
        // identifier or a changed field into this base.
        parts_ = {{"driver", parts.scheme},       {"host", parts.host},
                  {"port", std::stoi(parts.port_text)}, {"database", parts.path.substr(1)},
                  {"username", *parts.username},  {"password", *parts.password}};
        table_ = vesk_sql_test::unique_table("p");
        // The unquoted userName is folded to lower case by PostgreSQL, so a query that wants the
        // camel-case name back has to give it as a quoted alias.
        vesk_sql_test::direct_query(url_, "CREATE TABLE " + table_ + " (id INT PRIMARY KEY, userName VARCHAR(50))");
        host_ = std::make_unique<SqlHost>();
    }
    void TearDown() override {
        // The host goes first, so that none of its pooled connections is still open on the table
        // when it is dropped.
        host_.reset();
        // googletest calls TearDown even when SetUp skipped or failed. An empty name means SetUp
        // stopped before choosing the table, and IF EXISTS covers a CREATE TABLE that did not
        // succeed.
        if (!table_.empty()) vesk_sql_test::direct_query(url_, "DROP TABLE IF EXISTS " + table_);
    }

    // No identifier is sent, so the integration is stored under the derived identifier_.
    Answer register_url() { return host_->register_database(Json{{"url", url_}}, host_->user()); }

    std::string url_, scheme_, identifier_, table_;
    Json parts_;
    std::unique_ptr<SqlHost> host_;
};

TEST_P(SqlPlugin, RegistersByUrlAndByPartsThenRefusesADuplicate) {
    const Answer by_url = register_url();
    ASSERT_EQ(by_url.status, 200) << by_url.body.dump();
    EXPECT_EQ(by_url.body["data"]["success"], true);
    EXPECT_EQ(by_url.body["data"]["result"]["configuration_name"], identifier_);
    EXPECT_FALSE(by_url.body["data"]["result"]["configuration_id"].get<std::string>().empty());
    EXPECT_EQ(host_->call("GET", "/connectors/sql/integration-exists", host_->user()).body["data"],
              (Json{{"has_integration", true}}));

    // The same database by its parts under its own identifier is another integration.
    const Answer by_parts = host_->register_database(vesk_test::merged(parts_, {{"identifier", "by-parts"}}), host_->user());
    ASSERT_EQ(by_parts.status, 200) << by_parts.body.dump();
    EXPECT_EQ(by_parts.body["data"]["result"]["configuration_name"], "by-parts");

    // A duplicate is refused before any connection: even pointing at nothing it is 409.
    const Answer duplicate = host_->register_database(
        Json{{"url", vesk_sql_test::url_with_closed_port(url_)}, {"identifier", "by-parts"}}, host_->user());
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.body["detail"], "Integration conflict: Account by-parts is already exists on sql integration. "
                                        "To reintegrate, please remove old integration first.");
    // Only the password differs: the same derived identifier, the same refusal.
    EXPECT_EQ(host_->register_database(vesk_test::merged(parts_, {{"password", "other"}}), host_->user()).status, 409);
}

TEST_P(SqlPlugin, RefusesConfigurationsThatCannotWorkAndStoresNothing) {
    // The prefix is empty for the 422 case, because its detail is a list and is checked in a
    // branch of its own.
    const struct {
        Json configuration;
        int status;
        std::string detail_prefix;
    } cases[] = {
        {{{"url", "sqlite:///tmp/x.db"}}, 422, ""},
        {{{"url", "oracle://u:p@127.0.0.1:1521/db"}}, 400, "Invalid database configuration: Unsupported database dialect 'oracle'"},
        {{{"url", vesk_sql_test::url_with_closed_port(url_)}}, 400, kConnectionFailed},
        {{{"url", vesk_sql_test::url_with_password(url_, "wrong")}}, 400, kConnectionFailed},
        {vesk_test::merged(parts_, {{"extra_config", {{"unix_socket", "/run/x.sock"}}}}), 400,
         "Invalid database configuration: Unsupported "},
        // The drivers read C strings: cut at the NUL, this password would log in.
        {{{"url", vesk_sql_test::url_with_password(url_, parts_["password"].get<std::string>() + "%00x")}}, 400,
         kNulInUrl},
        {{{"url", url_ + "?connect_timeout=3%00"}}, 400, kNulInUrl},
    };
    for (const auto& c : cases) {
        const Answer answer = host_->register_database(c.configuration, host_->user());
        EXPECT_EQ(answer.status, c.status) << c.configuration.dump() << " " << answer.body.dump();
        // A wrong answer has no "detail": read it without asserting, so the other cases still run.
        const Json detail = answer.body.is_object() ? answer.body.value("detail", Json()) : Json();
        // A 422 carries a list of objects with a "msg" each, while the other refusals carry one
        // string. The sqlite URL has an empty host and is stopped by this validation; the oracle
        // URL has a host and gets as far as the dialect check. The assertion guards detail[0],
        // which must not be read from an empty list.
        if (c.status == 422) {
            ASSERT_TRUE(detail.is_array() && !detail.empty()) << answer.body.dump();
            EXPECT_EQ(detail[0].value("msg", Json()), "Value error, Database URL must include a hostname");
        } else {
            EXPECT_TRUE(starts_with(detail, c.detail_prefix)) << answer.body.dump();
        }
    }
    // Asked once after all the cases: a record left by any one of them would turn this to true.
    EXPECT_EQ(host_->call("GET", "/connectors/sql/integration-exists", host_->user()).body["data"],
              (Json{{"has_integration", false}}));
    const Answer oauth = host_->call("POST", "/connectors/sql/integrations", host_->user(),
                                     Json{{"auth_type", "oauth2"}, {"callback_url", "https://app.example/cb"}});
    EXPECT_EQ(oauth.status, 501);
    EXPECT_EQ(oauth.body["detail"],
              "OAuth2 authorization not supported by this plugin. Provide a custom configuration instead.");
}

TEST_P(SqlPlugin, QueriesOverHttpWithTheEnvelope) {
    ASSERT_EQ(register_url().status, 200);
    // One row comes from bound values and one is written out in the same statement, so the count
    // of affected rows must be 2.
    const Answer inserted = host_->query(
        Json{{"query", "INSERT INTO " + table_ + " (id, userName) VALUES (:id, :name), (2, 'b')"},
             {"variables", {{"id", 1}, {"name", "a"}}}},
        host_->user());
    EXPECT_EQ(inserted.status, 200) << inserted.body.dump();
    EXPECT_EQ(inserted.body, (Json{{"data", {{"affected_rows", 2}}}, {"meta", nullptr}}));
    // The change was committed: another connection sees it.
    EXPECT_EQ(vesk_sql_test::direct_query(url_, "SELECT COUNT(*) AS n FROM " + table_), (Json::parse(R"([{"n": 2}])")));

    // The alias is quoted so that PostgreSQL keeps its capital letter. Without the quotes the
    // column would arrive as "username", and there would be no camel case to turn into
    // "user_name".
    const Answer rows = host_->query(Json{{"query", "SELECT id, userName AS \"userName\" FROM " + table_ + " ORDER BY id"}},
                                     host_->user());
    // A camel-case column name reaches the caller in snake case.
    EXPECT_EQ(rows.body, Json::parse(R"({"data": [{"id": 1, "user_name": "a"}, {"id": 2, "user_name": "b"}], "meta": null})"));
    // The statement selects two columns and response_fields keeps one, so the row shrinks to its
    // id.
    const Answer filtered = host_->query(
        Json{{"query", "SELECT id, userName FROM " + table_ + " WHERE id = 2"}, {"response_fields", {"id"}}}, host_->user());
    EXPECT_EQ(filtered.body, Json::parse(R"({"data": [{"id": 2}], "meta": null})"));
    // A SELECT without matches answers an empty list, which keeps it distinct from the
    // affected_rows object of a change.
    EXPECT_EQ(host_->query(Json{{"query", "SELECT id FROM " + table_ + " WHERE id > 9"}}, host_->user()).body,
              Json::parse(R"({"data": [], "meta": null})"));
    // Bad bodies never reach the database.
    EXPECT_EQ(host_->query(Json{{"variables", {{"a", 1}}}}, host_->user()).status, 422);
    EXPECT_EQ(host_->query(Json{{"query", "SELECT 1"}, {"variables", "a=1"}}, host_->user()).status, 422);
}

TEST_P(SqlPlugin, RefusesMasterKeysAndCallersWithoutAnIntegration) {
    // No integration is registered yet, so 401 rather than 404 also shows that the master key is
    // refused before an integration is looked for.
    const Answer master = host_->query(Json{{"query", "SELECT 1"}}, SqlHost::master());
    EXPECT_EQ(master.status, 401);
    EXPECT_EQ(master.body["detail"], "Master key not allowed for this module. Please use a valid client key.");

    // Headers that name no account ask for the default one, which the message calls DEFAULT.
    const Answer none = host_->query(Json{{"query", "SELECT 1"}}, host_->user());
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body["detail"], "Integration does not exist: No DEFAULT account found on sql. Please integrate first.");
    ASSERT_EQ(register_url().status, 200);
    // An integration exists by now, but under identifier_. Naming another account must end in 404
    // and not fall back to the one that is there.
    const Answer named = host_->query(Json{{"query", "SELECT 1"}}, host_->user("reporting"));
    EXPECT_EQ(named.status, 404);
    EXPECT_EQ(named.body["detail"], "Integration does not exist: No reporting account found on sql. Please integrate first.");
    EXPECT_EQ(host_->query(Json{{"query", "SELECT 1 AS one"}}, host_->user(identifier_)).body["data"],
              Json::parse(R"([{"one": 1}])"));
}

TEST_P(SqlPlugin, ReadMasksTheSecretsSelectAndRemove) {
    // A short identifier of its own is given because the calls below use it as part of the path.
    ASSERT_EQ(host_->register_database(vesk_test::merged(parts_, {{"identifier", "main"}}), host_->user()).status, 200);
    const Answer read = host_->call("GET", "/connectors/sql/integrations/main", host_->user());
    ASSERT_EQ(read.status, 200);
    // The URL is still readable, with eight asterisks between the colon and the @ where the
    // password stood. Both halves are checked: the password is absent and the mask is present.
    const std::string shown = read.body["data"]["auth_string"].get<std::string>();
    EXPECT_EQ(shown.find(parts_["password"].get<std::string>()), std::string::npos) << shown;
    EXPECT_NE(shown.find(":********@"), std::string::npos) << shown;
    // The stored credential is untouched: queries still log in.
    EXPECT_EQ(host_->query(Json{{"query", "SELECT 1 AS one"}}, host_->user()).status, 200);

    // The refusals of these management calls are compared inside "data", as success false with an
    // error text, and not as a "detail" like those of a query.
    EXPECT_EQ(host_->call("GET", "/connectors/sql/integrations/main", host_->blind_user()).body["data"],
              (Json{{"success", false}, {"error", "Client is not authorized to get integrations"}}));
    const std::string missing = "Integration does not exist: No other account found on sql. Please integrate first.";
    EXPECT_EQ(host_->call("POST", "/connectors/sql/integrations/other", host_->user()).body["data"],
              (Json{{"success", false}, {"error", missing}}));
    EXPECT_EQ(host_->call("GET", "/connectors/sql/integrations/other", host_->user()).body["data"],
              (Json{{"success", false}, {"error", missing}}));
    EXPECT_EQ(host_->call("POST", "/connectors/sql/integrations/main", host_->user()).body["data"],
              (Json{{"success", true}}));

    // Registering and querying used the same database URL, so they share one pool. This count is
    // what gives the 0 after the removal its meaning.
    EXPECT_EQ(host_->plugin().pools()->counts().pools, 1U);
    EXPECT_EQ(host_->call("DELETE", "/connectors/sql/integrations/main", host_->user()).body["data"],
              (Json{{"success", true}}));
    EXPECT_EQ(host_->plugin().pools()->counts().pools, 0U);  // its pooled connections are closed
    EXPECT_EQ(host_->call("DELETE", "/connectors/sql/integrations/other", host_->user()).body["data"],
              (Json{{"success", false}, {"error", missing}}));
    // With the only integration removed, the default account is gone too and the query is refused
    // as it was before any registration.
    EXPECT_EQ(host_->query(Json{{"query", "SELECT 1"}}, host_->user()).status, 404);
}

TEST_P(SqlPlugin, TheSameQueryOverMcp) {
    ASSERT_EQ(register_url().status, 200);
    const std::string caller = host_->key + ":" + host_->token;
    // The tool takes the HTTP body under "request", and the caller is the key and the token joined
    // by a colon. The bound 41 must come back as a number, not as text.
    const Json result = host_->mcp_call(
        "sql_query", Json{{"request", {{"query", "SELECT :n AS n, 'x' AS label"}, {"variables", {{"n", 41}}}}}}, caller);
    EXPECT_EQ(result["structuredContent"], Json::parse(R"({"data": [{"n": 41, "label": "x"}], "meta": null})"))
        << result.dump();
    const Json failed = host_->mcp_call("sql_query", Json{{"request", {{"query", "SELECT * FROM no_such_table"}}}}, caller);
    // A failed handler answers the object {"error": message}, also given as its JSON text.
    EXPECT_EQ(failed["isError"], true);
    ASSERT_TRUE(failed.contains("structuredContent")) << failed.dump();
    EXPECT_TRUE(starts_with(failed["structuredContent"].value("error", Json()), "Database error: ")) << failed.dump();
    // A client that reads only the text content gets the same object as one that reads the
    // structured content.
    EXPECT_EQ(Json::parse(failed["content"][0]["text"].get<std::string>()), failed["structuredContent"]);
}

TEST_P(SqlPlugin, RefusedStatementsAnswer400WithTheDatabasesWordsOnBothRoads) {
    ASSERT_EQ(register_url().status, 200);
    // The two rows are inserted without the plug-in. Row 1 makes the duplicate insert below fail,
    // and the count of 2 at the end shows that no refused statement changed the table.
    vesk_sql_test::direct_query(url_, "INSERT INTO " + table_ + " (id, userName) VALUES (1, 'a'), (2, 'b')");
    using namespace std::string_literals;
    const std::string caller = host_->key + ":" + host_->token;
    // "named" is a fragment expected in the message of either server. "uplicate" lacks its first
    // letter because PostgreSQL writes "duplicate" and MariaDB "Duplicate". The s suffix on the
    // DELETE text matters: it makes a std::string of the literal's full length, where a plain C
    // string would end at the NUL before the statement was sent.
    const struct {
        Json body;
        std::string named;
    } cases[] = {
        {{{"query", "SELEC 1"}}, "SELEC"},
        {{{"query", "SELECT * FROM no_such_table_h2"}}, "no_such_table_h2"},
        {{{"query", "INSERT INTO " + table_ + " (id) VALUES (:id)"}, {"variables", {{"id", 1}}}}, "uplicate"},
        {{{"query", "SELECT :n AS n"}, {"variables", {{"m", 1}}}}, "A value is required for bind parameter 'n'"},
        // Cut at the NUL, this would delete every row.
        {{{"query", "DELETE FROM " + table_ + "\0 WHERE id = 2"s}}, "NUL character"},
    };
    for (const auto& c : cases) {
        const Answer answer = host_->query(c.body, host_->user());
        EXPECT_EQ(answer.status, 400) << c.body.dump() << " " << answer.body.dump();
        const Json detail = answer.body.is_object() ? answer.body.value("detail", Json()) : Json();
        EXPECT_TRUE(starts_with(detail, "Database error: ")) << answer.body.dump();
        // The search runs over the dumped JSON, so a fragment must be text that JSON does not
        // escape; the single quotes around 'n' are left as they are.
        EXPECT_NE(detail.dump().find(c.named), std::string::npos) << answer.body.dump();

        const Json failed = host_->mcp_call("sql_query", Json{{"request", c.body}}, caller);
        EXPECT_EQ(failed["isError"], true) << failed.dump();
        // The whole object is compared, so the tool's error must be exactly the HTTP detail with
        // nothing added.
        EXPECT_EQ(failed["structuredContent"], (Json{{"error", detail}})) << failed.dump();
    }
    EXPECT_EQ(vesk_sql_test::direct_query(url_, "SELECT COUNT(*) AS n FROM " + table_), (Json::parse(R"([{"n": 2}])")));
}

TEST_P(SqlPlugin, AnAnswerPastTheLimitIs400WithOneTextOnBothRoads) {
    // The host reads its settings when it is built, so the one from SetUp is replaced. It is reset
    // first because make_unique would otherwise build the new host while the old one still lives.
    // The registration has to follow, as integrations belong to the host's own store.
    host_.reset();
    host_ = std::make_unique<SqlHost>(std::map<std::string, std::string>{{"VESK_SQL_MAX_RESULT_BYTES", "1000"}});
    ASSERT_EQ(register_url().status, 200);
    const std::string caller = host_->key + ":" + host_->token;
    // [{"v":"x...x"}] is its letters and 10 bytes more: 990 letters are the limit exactly.
    const Json at_limit = {{"query", "SELECT REPEAT('x', :n) AS v"}, {"variables", {{"n", 990}}}};
    const Answer fits = host_->query(at_limit, host_->user());
    ASSERT_EQ(fits.status, 200) << fits.body.dump();
    EXPECT_EQ(fits.body["data"], (Json{{{"v", std::string(990, 'x')}}}));
    // Checks the arithmetic of the test itself: 7 characters before the letters, 990 letters and 3
    // characters after them make 1000.
    EXPECT_EQ(fits.body["data"].dump().size(), 1000U);
    EXPECT_EQ(host_->mcp_call("sql_query", Json{{"request", at_limit}}, caller)["structuredContent"], fits.body);

    const std::string refusal =
        "Query result too large: its rows pass the limit of 1000 bytes of JSON set by VESK_SQL_MAX_RESULT_BYTES. "
        "Select fewer rows or columns, for example with WHERE or LIMIT.";
    // With 991 letters the answer is 1001 bytes, one past the limit. The length is bound in one
    // query and written out in the other, so both ways of running a statement are held to the same
    // limit.
    for (const Json& past : {Json{{"query", "SELECT REPEAT('x', :n) AS v"}, {"variables", {{"n", 991}}}},
                             Json{{"query", "SELECT REPEAT('x', 991) AS v"}}}) {
        const Answer refused = host_->query(past, host_->user());
        EXPECT_EQ(refused.status, 400) << past.dump() << " " << refused.body.dump();
        EXPECT_EQ(refused.body.value("detail", Json()), refusal) << refused.body.dump();
        const Json failed = host_->mcp_call("sql_query", Json{{"request", past}}, caller);
        EXPECT_EQ(failed["isError"], true) << failed.dump();
        EXPECT_EQ(failed["structuredContent"], (Json{{"error", refusal}})) << failed.dump();
    }
    // The connection a refusal used, or the one opened in its place, serves the next query.
    const Answer after = host_->query(Json{{"query", "SELECT 1 AS one"}}, host_->user());
    EXPECT_EQ(after.body["data"], Json::parse(R"([{"one": 1}])")) << after.body.dump();
}

// A refusal for want of what other calls hold says when to try again, in its text (an
// MCP caller never sees Retry-After) with the same figure as the header, and names the
// setting to raise: the same text over HTTP and as the tool's error. The pool's one
// connection is held by a slow query; the process's budget is filled as other calls would.
TEST_P(SqlPlugin, ABusyRefusalSaysWhenToTryAgainAndWhatToRaiseOnBothRoads) {
    const bool postgres = GetParam().dialect == Dialect::postgresql;
    // Four seconds outlast both refusals: about 0.2 s of settling, then up to 1 s of waiting for
    // the HTTP call and 1 s for the MCP call. The statement timeout of 10 s is longer than the
    // sleep, so it does not free the connection early.
    const std::string slow = postgres ? "SELECT pg_sleep(4) AS s" : "SELECT SLEEP(4) AS s";
    const struct {
        const char* name;
        std::map<std::string, std::string> settings;
        // The returned function must be called before the host is replaced, since what is held
        // belongs to that host.
        std::function<std::function<void()>(SqlHost&)> hold;  // holds the room; gives what lets it go
        std::string said;
    } cases[] = {
        {"every connection of the pool busy",
         {{"VESK_SQL_POOL_SIZE", "1"}, {"VESK_SQL_CONNECT_TIMEOUT", "1"}, {"VESK_SQL_STATEMENT_TIMEOUT", "10"}},
         [&](SqlHost& host) -> std::function<void()> {
             // The thread sits behind a shared_ptr because std::function needs a copyable callable
             // and std::thread can only be moved. It refers to the host, so it has to be joined
             // while the host is alive.
             auto holder = std::make_shared<std::thread>([&host, slow] { host.query({{"query", slow}}, host.user()); });
             const auto& pools = host.plugin().pools();
             // The registration may have left an idle connection in the pool. The wait ends once a
             // connection is open and none is idle, which means that the slow query has taken it.
             while (pools->counts().open == 0 || pools->counts().idle != 0) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             // The counts show that the connection is taken, not that the statement has started,
             // so a short pause follows.
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             return [holder] { holder->join(); };
         },
         "Database error: Timed out waiting for a database connection: all 1 connections to this database are "
         "busy; try again in 1 s, or raise VESK_SQL_POOL_SIZE if the database allows more connections"},
        {"the process's budget full of other calls",
         // Large enough that what the process itself has grown by leaves the call its room.
         {{"VESK_MAX_SERVER_BYTES", "1GiB"}, {"VESK_SERVER_BYTES_WAIT_SECONDS", "1"}},
         [](SqlHost& host) -> std::function<void()> {
             // All but the reserve, which small charges (the MCP message's) may still draw on.
             const auto server = host.app->settings().call_limits.server;
             // Of 1073741824 bytes an eighth, 134217728, is left free and 939524096 are taken. The
             // same figure is captured for giving back, so the budget ends where it began.
             const std::size_t taken = server->limit() - server->limit() / 8;
             server->take_regardless(taken);
             return [server, taken] { server->give_back(taken); };
         },
         "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (1073741824 "
         "bytes), so the call was stopped; try again in 1 s."},
    };
    // A result larger than a small call may hold of the reserve (a sixteenth of it: 8 MiB).
    const Json query{{"query", "SELECT REPEAT('x', 12000000) AS v"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.reset();
        host_ = std::make_unique<SqlHost>(c.settings);
        // Registered before the room is taken, because checking the database needs a connection
        // and memory itself.
        ASSERT_EQ(register_url().status, 200);
        const auto let_go = c.hold(*host_);

        httplib::Client client("127.0.0.1", host_->port);
        // Longer than any wait in the cases, so the client receives the 503 instead of giving up
        // first. The request is sent through a client of its own because the test needs the
        // response's headers.
        client.set_read_timeout(30, 0);
        const auto refused = client.Post("/connectors/sql/query", host_->user(), query.dump(), "application/json");
        const Json failed = host_->mcp_call("sql_query", Json{{"request", query}}, host_->key + ":" + host_->token);
        // Released after both calls and before the first assertion. A failed ASSERT returns from
        // the test, and destroying a thread that was not joined would end the whole process.
        let_go();

        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503) << refused->body;
        EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
        const Json detail = Json::parse(refused->body, nullptr, false).value("detail", Json());
        EXPECT_EQ(detail, c.said) << refused->body;
        EXPECT_EQ(failed["isError"], true) << failed.dump();
        EXPECT_EQ(failed["structuredContent"], (Json{{"error", detail}})) << failed.dump();
    }
}

// Captures what the host's loggers write while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
        // The sink is added beside the ones the loggers already have, so their usual output goes
        // on during the capture.
        for (const auto& logger : loggers()) logger->sinks().push_back(sink_);
    }
    ~LogCapture() {
        // The loggers outlive this object and would go on writing to a destroyed stream if the
        // sink stayed. Comparing the pointer takes out this sink alone, and remove finds it even
        // if it was added to the same logger twice.
        for (const auto& logger : loggers()) {
            auto& sinks = logger->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        }
    }
    std::string text() const { return text_.str(); }

private:
    // Both places are watched, since a message may go through the default logger or through the
    // one for HTTP.
    static std::vector<std::shared_ptr<spdlog::logger>> loggers() {
        return {spdlog::default_logger(), vesk_core::log::get("vesk_core.http")};
    }
    // Must be declared before sink_: the sink is built with a reference to this stream, and
    // members are destroyed in reverse order, so the stream outlives it.
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_P(SqlPlugin, AnUnreachableDatabaseStays5xxAndItsPasswordIsNeverShown) {
    // A stored integration whose database went away since it was registered.
    const std::string password = "h2-stored-secret";
    // The closed port makes the connection fail, while scheme, host, user name and database stay
    // those of the real server.
    const auto parts = vesk_server_plugins::sql::split_url(vesk_sql_test::url_with_closed_port(url_));
    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = host_->client_id;
    record.user_id = host_->user_id;
    record.connector = "sql";
    record.user_identifier = "gone";
    // The URL is put together again with the marker password in it. The record goes straight into
    // the store because a registration would try to connect and be refused with 400.
    record.auth_string = parts.scheme + "://" + *parts.username + ":" + password + "@" + parts.host + ":" +
                         parts.port_text + parts.path;
    host_->store.third_party_integration_service->create_integration(record);

    const LogCapture log;
    const Answer answer = host_->query(Json{{"query", "SELECT 1"}}, host_->user());
    // A database that cannot be reached is not the caller's mistake, so the status is 500 where a
    // refused statement gets 400. The HTTP body gives no reason at all; that goes to the log.
    EXPECT_EQ(answer.status, 500) << answer.body.dump();
    EXPECT_EQ(answer.body, (Json{{"detail", "Internal Server Error"}}));
    const Json failed = host_->mcp_call("sql_query", Json{{"request", {{"query", "SELECT 1"}}}},
                                        host_->key + ":" + host_->token);
    EXPECT_EQ(failed["isError"], true) << failed.dump();
    // Unlike the HTTP body, the tool's error does carry the database's message, so the password is
    // searched for in the whole result, text content included.
    EXPECT_TRUE(starts_with(failed["structuredContent"].value("error", Json()), "Database error: ")) << failed.dump();
    EXPECT_EQ(failed.dump().find(password), std::string::npos) << failed.dump();
    // The message has to be in the log first. Without this check an empty capture would pass the
    // search for the password that follows.
    EXPECT_NE(log.text().find("Database error: "), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find(password), std::string::npos) << log.text();
}

// Every test above runs against both servers, and the dialect becomes the suffix of its name,
// which googletest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Servers, SqlPlugin, ::testing::Values(vesk_sql_test::kPostgres, vesk_sql_test::kMysql),
                         [](const auto& info) {
                             return std::string(info.param.dialect == Dialect::postgresql ? "Postgres" : "Mysql");
                         });

}  // namespace
