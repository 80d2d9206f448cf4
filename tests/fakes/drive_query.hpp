#pragma once
// The query language of the fake Drive (Drive v3 "Search for files & folders"): the
// `q` forms, the `fields` selection and the `orderBy` keys, as the reference gives them.
//
//   q        terms joined by `and` / `or` (`and` binds tighter), `not`, parentheses;
//            `'<value>' in parents|owners|writers|readers`, `<field> <op> <value>` with
//            = != < <= > >= and `contains` (name, fullText, mimeType, the date-time
//            fields, trashed, starred), the bare `sharedWithMe`; texts in single quotes
//            with \' and \\ escapes. Anything else is a syntax error.
//   fields   "*", or members separated by commas, `a(b,c)` selecting inside `a`
//            (inside each element of a list), `a/b` for a nested member.
//   orderBy  keys separated by commas, each optionally followed by " desc".
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test::drive {

// A q, fields or orderBy text the fake (like Drive) cannot read.
class QueryError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// What a term needs to know beyond the file's metadata.
struct MatchContext {
    std::string caller_email;
    std::string root_id;  // what 'root' stands for
    // The e-mail addresses holding each role on a file, by the file's id.
    std::function<std::vector<std::string>(const vesk_core::Json& file, const std::string& role)> holders;
};

class FileQuery {
public:
    // Throws QueryError for a text that is not a query.
    explicit FileQuery(const std::string& q);
    ~FileQuery();
    FileQuery(FileQuery&&) noexcept;
    FileQuery& operator=(FileQuery&&) noexcept;
    bool matches(const vesk_core::Json& file, const MatchContext& context) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

// The members of `value` that `fields` selects ("*" keeps everything).
vesk_core::Json select_fields(const vesk_core::Json& value, const std::string& fields);

// Sorts files by the orderBy text (a stable sort; a missing value sorts lowest).
void order_files(std::vector<vesk_core::Json>& files, const std::string& order_by);

}  // namespace vesk_test::drive
