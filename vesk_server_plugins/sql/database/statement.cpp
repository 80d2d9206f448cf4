/*
 * Splits a SQL text at its placeholders in one pass from left to right. Each step looks at the
 * current character and consumes a whole unit: a comment, a quoted run, a colon form or a single
 * character. Quoted runs and comments are swallowed whole, so a ":" or ";" inside them is never
 * acted on. Text is appended to the last piece, and a placeholder stores its name and opens the
 * next piece. On the way, the first word of each statement decides whether the session-state flag
 * survives.
 */
#include "vesk_server_plugins/sql/database/statement.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "vesk_server_plugins/sql/database/errors.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

// Bytes from 0x80 up count as letters, so every byte of a multi-byte UTF-8 character belongs to
// the name. The cast matters because std::isalpha is undefined for negative char values.
bool is_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) != 0 || c == '_' || u >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Statements that cannot leave session state behind (settings, temporary objects,
// prepared statements, a changed default database) for the next user of a connection.
bool is_stateless_keyword(std::string_view word) {
    static constexpr std::array<std::string_view, 19> kKeywords = {
        "SELECT", "INSERT", "UPDATE",   "DELETE",    "WITH",    "VALUES", "TABLE",
        "EXPLAIN", "SHOW",  "MERGE",    "REPLACE",   "DESCRIBE", "DESC",  "BEGIN",
        "START",  "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE"};
    return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

class Scanner {
public:
    // The first piece exists before any text is read; with one more opened per placeholder, there
    // is always one piece more than names.
    Scanner(std::string_view sql, Dialect dialect) : sql_(sql), dialect_(dialect) { out_.pieces.emplace_back(); }

    // Moves the result out, so a Scanner serves for one run only.
    ParsedStatement run() {
        while (i_ < sql_.size()) step();
        return std::move(out_);
    }

private:
    void step() {
        const char c = sql_[i_];
        if (at_statement_start_ && !is_blank(c) && !starts_comment()) {
            if (c == '(') {
                copy(1);
                return;
            }
            if (c != ';') classify_statement();
            at_statement_start_ = false;
        }
        if (c == ';') {
            at_statement_start_ = true;
            copy(1);
        } else if (starts_comment()) {
            skip_comment();
        } else if (c == '\'') {
            // The quote kinds differ in whether a backslash hides the next character. Getting this
            // wrong would end the literal too early or too late, and placeholders would then be
            // looked for in the wrong parts of the text.
            copy_quoted('\'', backslash_escapes_string());
        } else if (c == '"') {
            copy_quoted('"', dialect_ == Dialect::mysql);
        } else if (c == '`' && dialect_ == Dialect::mysql) {
            copy_quoted('`', false);
        } else if (c == '$' && dialect_ == Dialect::postgresql && copy_dollar_quoted()) {
            // copied
        } else if (c == '\\' && next_is(':')) {
            // Steps over the backslash without copying it, so "\:x" is sent as ":x" and no name is
            // recorded.
            ++i_;
            copy(1);
        } else if (c == ':') {
            colon();
        } else {
            copy(1);
        }
    }

    static bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

    bool next_is(char c, std::size_t ahead = 1) const { return i_ + ahead < sql_.size() && sql_[i_ + ahead] == c; }

    void copy(std::size_t n) {
        out_.pieces.back().append(sql_.substr(i_, n));
        i_ += n;
    }

    bool starts_comment() const {
        const char c = sql_[i_];
        if (c == '/' && next_is('*')) return true;
        if (c == '#' && dialect_ == Dialect::mysql) return true;
        if (c == '-' && next_is('-')) {
            if (dialect_ == Dialect::postgresql) return true;
            // MySQL wants blank space or a control character after "--".
            return i_ + 2 >= sql_.size() || static_cast<unsigned char>(sql_[i_ + 2]) <= ' ';
        }
        return false;
    }

    void skip_comment() {
        const std::size_t start = i_;
        if (sql_[i_] == '/') {
            // PostgreSQL nests block comments, MySQL does not.
            int depth = 0;
            while (i_ < sql_.size()) {
                if (sql_[i_] == '/' && next_is('*')) {
                    ++depth;
                    i_ += 2;
                    if (dialect_ == Dialect::mysql) depth = 1;
                } else if (sql_[i_] == '*' && next_is('/')) {
                    i_ += 2;
                    if (--depth == 0) break;
                } else {
                    ++i_;
                }
            }
        } else {
            const auto end = sql_.find('\n', i_);
            i_ = end == std::string_view::npos ? sql_.size() : end;
        }
        out_.pieces.back().append(sql_.substr(start, i_ - start));
    }

    // PostgreSQL reads backslashes in a string only in E'...' strings; MySQL always.
    bool backslash_escapes_string() const {
        if (dialect_ == Dialect::mysql) return true;
        if (i_ == 0) return false;
        const char prefix = sql_[i_ - 1];
        if (prefix != 'E' && prefix != 'e') return false;
        // The E must stand alone: in E'a\'b' the backslash hides the quote, but an E that merely
        // ends a longer name is no prefix.
        return i_ < 2 || !is_name_char(sql_[i_ - 2]);
    }

    void copy_quoted(char quote, bool backslash) {
        const std::size_t start = i_++;
        while (i_ < sql_.size()) {
            const char c = sql_[i_];
            if (backslash && c == '\\') {
                i_ += 2;
            } else if (c == quote) {
                // A doubled quote is an escaped one, so 'it''s' stays a single literal.
                if (next_is(quote)) {
                    i_ += 2;
                } else {
                    ++i_;
                    break;
                }
            } else {
                ++i_;
            }
        }
        // A backslash as the last character moves the cursor one past the end; without this clamp
        // the cursor would stay outside the text.
        i_ = std::min(i_, sql_.size());
        out_.pieces.back().append(sql_.substr(start, i_ - start));
    }

    // $tag$ ... $tag$; false when the "$" opens no dollar quote ($1, a$b).
    bool copy_dollar_quoted() {
        if (i_ > 0 && is_name_char(sql_[i_ - 1])) return false;
        std::size_t end = i_ + 1;
        while (end < sql_.size() && sql_[end] != '$') {
            const char c = sql_[end];
            const bool ok = end == i_ + 1 ? is_name_start(c) : is_name_char(c);
            if (!ok) return false;
            ++end;
        }
        if (end >= sql_.size()) return false;
        // The tag includes both dollar signs. For "$fn$ :x $fn$" at position 0, end is 3, the tag
        // is "$fn$", the closing one is found at 8 and copying stops at 12. "$$" works the same
        // way with an empty name; a body that is never closed runs to the end of the text.
        const std::string_view tag = sql_.substr(i_, end - i_ + 1);
        const auto close = sql_.find(tag, end + 1);
        const std::size_t stop = close == std::string_view::npos ? sql_.size() : close + tag.size();
        out_.pieces.back().append(sql_.substr(i_, stop - i_));
        i_ = stop;
        return true;
    }

    void colon() {
        if (next_is(':')) {
            copy(2);
            while (i_ < sql_.size() && sql_[i_] == ':') copy(1);
            return;
        }
        // Keeps the colon of "a:b" or "12:30" as text. The test for a preceding ":" matters after
        // an escaped colon: "\::x" becomes "::x" with no placeholder.
        const bool after_name = i_ > 0 && (is_name_char(sql_[i_ - 1]) || sql_[i_ - 1] == ':');
        if (after_name || i_ + 1 >= sql_.size() || !is_name_start(sql_[i_ + 1])) {
            copy(1);
            return;
        }
        std::size_t end = i_ + 1;
        while (end < sql_.size() && is_name_char(sql_[end])) ++end;
        // "a = :id AND b = :y" gives the names id and y and the pieces "a = ", " AND b = " and an
        // empty last one.
        out_.names.emplace_back(sql_.substr(i_ + 1, end - i_ - 1));
        out_.pieces.emplace_back();
        i_ = end;
    }

    void classify_statement() {
        std::size_t end = i_;
        while (end < sql_.size() && std::isalpha(static_cast<unsigned char>(sql_[end])) != 0) ++end;
        std::string word(sql_.substr(i_, end - i_));
        for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The flag is only ever cleared, so one unlisted first word marks the whole text. A
        // statement that starts with no letter gives an empty word, which is not listed either.
        if (!is_stateless_keyword(word)) out_.leaves_no_session_state = false;
    }

    // A view of the caller's text, needed only during the scan; pieces and names are copies of
    // their own.
    std::string_view sql_;
    Dialect dialect_;
    std::size_t i_ = 0;
    bool at_statement_start_ = true;
    ParsedStatement out_;
};

}  // namespace

ParsedStatement parse_statement(std::string_view sql, Dialect dialect) {
    if (sql.find('\0') != std::string_view::npos) {
        throw StatementError("The query holds a NUL character (\\u0000), which SQL text cannot contain");
    }
    return Scanner(sql, dialect).run();
}

}  // namespace vesk_server_plugins::sql::database
