// The SQL statement parser on any text, in both dialects: it refuses a text holding a NUL
// and nothing else; the pieces and names it gives, joined back as ":name", are the text as
// written but for the "\:" escapes it unescapes; and every name found stands in the text
// where a placeholder can: after a ":" that follows no name character and no other ":",
// and running to the end of the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_targets.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/database/statement.hpp"

namespace vesk_fuzz {
namespace {

using vesk_server_plugins::sql::database::Dialect;
using vesk_server_plugins::sql::database::ParsedStatement;

bool is_bind_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

bool is_bind_name_char(char c) { return is_bind_name_start(c) || (c >= '0' && c <= '9'); }

std::string described_statement(const ParsedStatement& parsed) {
    std::string out;
    for (std::size_t i = 0; i < parsed.pieces.size(); ++i) {
        out += "  piece " + shown(parsed.pieces[i]) + "\n";
        if (i < parsed.names.size()) out += "  name " + shown(parsed.names[i]) + "\n";
    }
    return out;
}

// Walks the text alongside what the parser gives: a piece's bytes are the text's own, a
// backslash of the text may be dropped before a ":", and a name is a placeholder there.
void expect_pieces_and_names_of(std::string_view sql, const ParsedStatement& parsed, std::string_view dialect) {
    const auto wrong = [&](std::string_view what) {
        fail(std::string(dialect) + ": " + std::string(what), "text: " + shown(sql) + "\n" + described_statement(parsed));
    };
    if (parsed.pieces.size() != parsed.names.size() + 1) wrong("the pieces are not one more than the names");
    std::size_t at = 0;
    const auto follow_piece = [&](const std::string& piece) {
        for (const char c : piece) {
            if (at < sql.size() && sql[at] == '\\' && c == ':' && at + 1 < sql.size() && sql[at + 1] == ':') ++at;
            if (at >= sql.size() || sql[at] != c) wrong("a piece is not the text as written");
            ++at;
        }
    };
    for (std::size_t i = 0; i < parsed.names.size(); ++i) {
        follow_piece(parsed.pieces[i]);
        const std::string& name = parsed.names[i];
        if (at >= sql.size() || sql[at] != ':') wrong("a name stands where the text has no \":\"");
        if (at > 0 && (is_bind_name_char(sql[at - 1]) || sql[at - 1] == ':')) wrong("a name follows a name character or a \":\"");
        ++at;
        if (name.empty() || !is_bind_name_start(name.front())) wrong("a name does not start as a name");
        for (const char c : name) {
            if (!is_bind_name_char(c)) wrong("a name holds a character no name holds");
        }
        if (sql.substr(at, name.size()) != name) wrong("a name is not the text after its \":\"");
        at += name.size();
        if (at < sql.size() && is_bind_name_char(sql[at])) wrong("a name stops before the end of the name in the text");
    }
    follow_piece(parsed.pieces.back());
    if (at != sql.size()) wrong("the pieces and names end before the text");
}

void parse_in(std::string_view sql, Dialect dialect, std::string_view dialect_name) {
    const bool holds_nul = sql.find('\0') != std::string_view::npos;
    try {
        const ParsedStatement parsed = vesk_server_plugins::sql::database::parse_statement(sql, dialect);
        if (holds_nul) fail(std::string(dialect_name) + ": a text holding a NUL is taken");
        expect_pieces_and_names_of(sql, parsed, dialect_name);
    } catch (const vesk_server_plugins::sql::database::StatementError& error) {
        if (!holds_nul) fail(std::string(dialect_name) + ": a text without a NUL is refused", error.what());
    }
}

}  // namespace

int sql_statement(const std::uint8_t* data, std::size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    parse_in(sql, Dialect::postgresql, "postgresql");
    parse_in(sql, Dialect::mysql, "mysql");
    return 0;
}

}  // namespace vesk_fuzz
