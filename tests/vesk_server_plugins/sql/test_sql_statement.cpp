// Placeholders of SQL texts: found outside literals and comments, never inside them.
#include <gtest/gtest.h>

#include "vesk_server_plugins/sql/database/statement.hpp"

namespace {

using vesk_server_plugins::sql::database::Dialect;
using vesk_server_plugins::sql::database::parse_statement;

// The text with every placeholder written as <name>.
std::string marked(std::string_view sql, Dialect dialect) {
    const auto parsed = parse_statement(sql, dialect);
    std::string out = parsed.pieces.front();
    for (std::size_t i = 0; i < parsed.names.size(); ++i) out += "<" + parsed.names[i] + ">" + parsed.pieces[i + 1];
    return out;
}

TEST(SqlStatement, PlaceholdersInBothDialects) {
    const struct {
        const char* sql;
        const char* marked;
    } cases[] = {
        {"SELECT * FROM t WHERE id = :id AND name = :name", "SELECT * FROM t WHERE id = <id> AND name = <name>"},
        {"SELECT :a, :a", "SELECT <a>, <a>"},
        {"SELECT ':not' , :yes", "SELECT ':not' , <yes>"},
        {"SELECT 'it''s :not', :yes", "SELECT 'it''s :not', <yes>"},
        {"SELECT 1 -- :not\n, :yes", "SELECT 1 -- :not\n, <yes>"},
        {"SELECT /* :not */ :yes", "SELECT /* :not */ <yes>"},
        {"SELECT a:b, x::", "SELECT a:b, x::"},
        {"SELECT \\:lit, :_x1", "SELECT :lit, <_x1>"},
        {"SELECT :", "SELECT :"},
        {"SELECT :1", "SELECT :1"},
        {"SELECT :\xC3\xA9t\xC3\xA9", "SELECT <\xC3\xA9t\xC3\xA9>"},
        {"SELECT 'unterminated :x", "SELECT 'unterminated :x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marked(c.sql, Dialect::postgresql), c.marked) << c.sql;
        EXPECT_EQ(marked(c.sql, Dialect::mysql), c.marked) << c.sql;
    }
}

TEST(SqlStatement, PostgresqlLexicon) {
    const struct {
        const char* sql;
        const char* marked;
    } cases[] = {
        {"SELECT :id::int, x::text", "SELECT <id>::int, x::text"},
        {"SELECT \"col :not\", :yes", "SELECT \"col :not\", <yes>"},
        {"SELECT $$ :not $$, $tag$ :not $$ $tag$, :yes", "SELECT $$ :not $$, $tag$ :not $$ $tag$, <yes>"},
        {"SELECT $1, a$b, :yes", "SELECT $1, a$b, <yes>"},
        {"SELECT E'a\\' :not', :yes", "SELECT E'a\\' :not', <yes>"},
        // Without E a backslash is an ordinary character and the quote ends the string.
        {"SELECT 'a\\', :yes", "SELECT 'a\\', <yes>"},
        {"SELECT /* a /* :not */ :not */ :yes", "SELECT /* a /* :not */ :not */ <yes>"},
        {"SELECT 1--:not\n", "SELECT 1--:not\n"},
        {"SELECT arr[1:2], arr[lo:hi]", "SELECT arr[1:2], arr[lo:hi]"},
    };
    for (const auto& c : cases) EXPECT_EQ(marked(c.sql, Dialect::postgresql), c.marked) << c.sql;
}

TEST(SqlStatement, MysqlLexicon) {
    const struct {
        const char* sql;
        const char* marked;
    } cases[] = {
        {"SELECT 'a\\' :not', :yes", "SELECT 'a\\' :not', <yes>"},
        {"SELECT \"a \\\" :not\", :yes", "SELECT \"a \\\" :not\", <yes>"},
        {"SELECT `col :not`, :yes", "SELECT `col :not`, <yes>"},
        {"SELECT 1 # :not\n, :yes", "SELECT 1 # :not\n, <yes>"},
        // "--" opens a comment only before blank space.
        {"SELECT 5--:yes", "SELECT 5--<yes>"},
        {"SELECT /* a /* :not */ :yes", "SELECT /* a /* :not */ <yes>"},
    };
    for (const auto& c : cases) EXPECT_EQ(marked(c.sql, Dialect::mysql), c.marked) << c.sql;
}

TEST(SqlStatement, StatementsThatLeaveSessionState) {
    const struct {
        const char* sql;
        bool stateless;
    } cases[] = {
        {"SELECT 1", true},
        {"  (SELECT 1) UNION (SELECT 2)", true},
        {"/* c */ insert into t values (1); update t set a = 2; -- x\n delete from t", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"BEGIN; INSERT INTO t VALUES (1); COMMIT", true},
        {"SET search_path = other", false},
        {"SELECT 1; SET x = 1", false},
        {"CREATE TEMP TABLE t (a int)", false},
        {"USE otherdb", false},
        {"PREPARE p AS SELECT 1", false},
        {"SELECT 'a; SET x'", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_statement(c.sql, Dialect::postgresql).leaves_no_session_state, c.stateless) << c.sql;
    }
}

}  // namespace
