/*
 * Reads the three texts a Drive request can carry and applies them to JSON metadata in memory. A q
 * text goes through tokenize and Parser into a tree of nodes owned by FileQuery, and matches walks
 * that tree once per file, with a MatchContext for what the metadata lacks. A fields text is cut
 * by split_top and applied by select_member, which calls back into select_fields for nested
 * selections. order_files reuses split_top for its keys. Syntax errors surface as QueryError, for
 * q already in the constructor, so a built FileQuery is matched again and again without parsing.
 */
#include "fakes/drive_query.hpp"

#include <algorithm>
#include <cctype>

namespace vesk_test::drive {

using vesk_core::Json;

// And and Or use both children, Not only left, with right null. In keeps the quoted text in value
// and the collection in field. Compare fills field, op and value, where value is a boolean for
// trashed and starred and a string otherwise; evaluate picks its comparison by that JSON type, so
// the parser must not store a boolean as text.
struct FileQuery::Node {
    enum class Kind { And, Or, Not, In, Compare, SharedWithMe } kind;
    std::unique_ptr<Node> left, right;
    std::string field, op;
    Json value;
};

namespace {

struct Token {
    enum class Kind { Word, Text, Symbol, End } kind;
    std::string text;
};

// Each pass consumes one blank or one token, and an End token closes the list, so Parser::peek can
// read tokens_[pos_] without a bounds check. For example, name = 'a b' becomes Word name, Symbol
// =, Text a b, End. Quoted text has its own kind, so a file named 'and' is not taken for the
// operator.
std::vector<Token> tokenize(const std::string& q) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < q.size()) {
        const char c = q[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < q.size()) {
                // A backslash stands for the character after it, whichever that is, so 'it\'s'
                // yields it's and the escaped quote does not end the text. A backslash that is the
                // last character of q has nothing to escape; it is kept as a plain character and
                // the text then fails as unclosed.
                if (q[i] == '\\' && i + 1 < q.size()) {
                    text.push_back(q[i + 1]);
                    i += 2;
                } else if (q[i] == '\'') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    text.push_back(q[i++]);
                }
            }
            if (!closed) throw QueryError("unclosed text");
            tokens.push_back({Token::Kind::Text, text});
        } else if (c == '(' || c == ')') {
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        } else if (c == '=' || c == '!' || c == '<' || c == '>') {
            std::string op(1, c);
            if (i + 1 < q.size() && q[i + 1] == '=') op.push_back('=');
            if (op == "!") throw QueryError("bad operator");
            tokens.push_back({Token::Kind::Symbol, op});
            i += op.size();
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == ':') {
            std::string word;
            while (i < q.size() && (std::isalnum(static_cast<unsigned char>(q[i])) || q[i] == '_' || q[i] == '.' ||
                                    q[i] == '-' || q[i] == ':')) {
                word.push_back(q[i++]);
            }
            tokens.push_back({Token::Kind::Word, word});
        } else {
            throw QueryError("unexpected character");
        }
    }
    tokens.push_back({Token::Kind::End, {}});
    return tokens;
}

const std::vector<std::string> kTextFields = {"name", "fullText", "mimeType"};
const std::vector<std::string> kTimeFields = {"modifiedTime", "createdTime", "viewedByMeTime", "modifiedByMeTime",
                                              "sharedWithMeTime"};
const std::vector<std::string> kBoolFields = {"trashed", "starred"};
const std::vector<std::string> kCollections = {"parents", "owners", "writers", "readers"};

bool is_one_of(const std::string& word, const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Recursive descent with one method per precedence level: parse_or calls parse_and, which calls
// parse_term, and that goes back to parse_or for parentheses. So trashed = false or starred = true
// and sharedWithMe becomes Or(trashed, And(starred, sharedWithMe)). Keywords are matched by exact
// case; an AND at the top level fails as trailing text.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::unique_ptr<FileQuery::Node> parse() {
        auto node = parse_or();
        // Without this check a query such as trashed = false starred = true would silently be cut
        // to its first term.
        if (peek().kind != Token::Kind::End) throw QueryError("trailing text");
        return node;
    }

private:
    using Node = FileQuery::Node;

    const Token& peek() const { return tokens_[pos_]; }
    // Must not be called on the End token, or the next peek would read past the vector. The parse
    // methods look at peek or word_is before each take, which keeps that rule.
    Token take() { return tokens_[pos_++]; }
    bool word_is(const char* word) const { return peek().kind == Token::Kind::Word && peek().text == word; }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> parse_or() {
        auto left = parse_and();
        while (word_is("or")) {
            take();
            left = join(Node::Kind::Or, std::move(left), parse_and());
        }
        return left;
    }

    std::unique_ptr<Node> parse_and() {
        auto left = parse_term();
        while (word_is("and")) {
            take();
            left = join(Node::Kind::And, std::move(left), parse_term());
        }
        return left;
    }

    std::unique_ptr<Node> parse_term() {
        if (peek().kind == Token::Kind::Symbol && peek().text == "(") {
            take();
            auto inner = parse_or();
            if (peek().kind != Token::Kind::Symbol || peek().text != ")") throw QueryError("unclosed parenthesis");
            take();
            return inner;
        }
        // Binds to a single term, so not starred = true and trashed = false is And(Not(starred),
        // trashed). Negating the whole needs parentheses, which parse_term reads as one term.
        if (word_is("not")) {
            take();
            return join(Node::Kind::Not, parse_term(), nullptr);
        }
        auto node = std::make_unique<Node>();
        if (peek().kind == Token::Kind::Text) {
            node->kind = Node::Kind::In;
            node->value = take().text;
            if (!word_is("in")) throw QueryError("expected in");
            take();
            if (peek().kind != Token::Kind::Word || !is_one_of(peek().text, kCollections)) {
                throw QueryError("bad collection");
            }
            node->field = take().text;
            return node;
        }
        if (peek().kind != Token::Kind::Word) throw QueryError("expected a term");
        node->field = take().text;
        if (node->field == "sharedWithMe") {
            node->kind = Node::Kind::SharedWithMe;
            return node;
        }
        node->kind = Node::Kind::Compare;
        if (word_is("contains")) {
            node->op = take().text;
        } else if (peek().kind == Token::Kind::Symbol && peek().text != "(" && peek().text != ")") {
            node->op = take().text;
        } else {
            throw QueryError("expected an operator");
        }
        const bool text_field = is_one_of(node->field, kTextFields);
        const bool time_field = is_one_of(node->field, kTimeFields);
        const bool bool_field = is_one_of(node->field, kBoolFields);
        if (!text_field && !time_field && !bool_field) throw QueryError("unknown field");
        if (bool_field) {
            // Only the bare words true and false are accepted, not quoted ones. The value is
            // stored as a JSON boolean, which later sends evaluate down its boolean branch.
            if (!word_is("true") && !word_is("false")) throw QueryError("expected a boolean");
            if (node->op != "=" && node->op != "!=") throw QueryError("bad boolean operator");
            node->value = take().text == "true";
            return node;
        }
        if (peek().kind != Token::Kind::Text) throw QueryError("expected a text");
        node->value = take().text;
        if (text_field && node->op != "=" && node->op != "!=" && node->op != "contains") {
            throw QueryError("bad text operator");
        }
        if (node->field == "fullText" && node->op != "contains") throw QueryError("fullText needs contains");
        if (time_field && node->op == "contains") throw QueryError("bad time operator");
        return node;
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

std::string text_member(const Json& file, const std::string& name) {
    const auto it = file.find(name);
    return it != file.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compares byte by byte. Time fields go through here too, so their order is chronological only
// when the stored text and the one in the query share the same layout and zone.
bool compare(const std::string& left, const std::string& op, const std::string& right) {
    if (op == "=") return left == right;
    if (op == "!=") return left != right;
    if (op == "<") return left < right;
    if (op == "<=") return left <= right;
    if (op == ">") return left > right;
    if (op == ">=") return left >= right;
    return left.find(right) != std::string::npos;  // contains
}

// Walks the tree recursively. The && and || stop early, so the right side, including a possible
// call to context.holders, is skipped once the left side has settled the result.
bool evaluate(const FileQuery::Node& node, const Json& file, const MatchContext& context) {
    using Kind = FileQuery::Node::Kind;
    switch (node.kind) {
        case Kind::And:
            return evaluate(*node.left, file, context) && evaluate(*node.right, file, context);
        case Kind::Or:
            return evaluate(*node.left, file, context) || evaluate(*node.right, file, context);
        case Kind::Not:
            return !evaluate(*node.left, file, context);
        case Kind::SharedWithMe:
            return file.contains("sharedWithMeTime");
        case Kind::In: {
            std::string wanted = node.value.get<std::string>();
            if (node.field == "parents") {
                if (wanted == "root") wanted = context.root_id;
                const auto parents = file.value("parents", Json::array());
                return std::find(parents.begin(), parents.end(), Json(wanted)) != parents.end();
            }
            if (wanted == "me") wanted = context.caller_email;
            // Roles are not part of the metadata, so these three collections are answered by the
            // context's callback, which must be set and expects the singular role name.
            const std::string role = node.field == "owners" ? "owner" : node.field == "writers" ? "writer" : "reader";
            const auto holders = context.holders(file, role);
            return std::find(holders.begin(), holders.end(), wanted) != holders.end();
        }
        case Kind::Compare: {
            if (node.value.is_boolean()) {
                // A missing member counts as false, so starred = false matches a file whose
                // metadata has no starred at all.
                const bool actual = file.value(node.field, false);
                return node.op == "=" ? actual == node.value.get<bool>() : actual != node.value.get<bool>();
            }
            const std::string wanted = node.value.get<std::string>();
            if (node.field == "fullText") {
                return compare(text_member(file, "name"), "contains", wanted) ||
                       compare(text_member(file, "description"), "contains", wanted);
            }
            if (node.op == "contains" && node.field == "name") {
                // Drive matches name prefixes of words; a substring is close enough here.
                return compare(text_member(file, "name"), "contains", wanted);
            }
            // A missing member can satisfy only !=. Without this line it would be compared as an
            // empty text, which sorts before any time, and a modifiedTime < term would match files
            // that have no modifiedTime.
            if (!file.contains(node.field) && node.op != "!=") return false;
            return compare(text_member(file, node.field), node.op, wanted);
        }
    }
    return false;
}

// Splits at the commas outside parentheses, trimming blanks.
std::vector<std::string> split_top(const std::string& text) {
    // depth counts open parentheses, so id, owners(a,b) is cut once, into id and owners(a,b). A
    // closing one too many is refused at once, an opening one left over after the loop, and an
    // empty piece, as in id,,name, while trimming.
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (const char c : text) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) throw QueryError("unbalanced fields");
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (depth != 0) throw QueryError("unbalanced fields");
    parts.push_back(current);
    for (auto& part : parts) {
        const auto first = part.find_first_not_of(' ');
        const auto last = part.find_last_not_of(' ');
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
        if (part.empty()) throw QueryError("empty field");
    }
    return parts;
}

void select_into(const Json& source, const std::string& fields, Json& target);

// Copies what one item names from source to target. Whichever of ( and / comes first decides the
// form: a(b/c) is a nested selection whose inside, b/c, is read by the recursion, while a/b(c) is
// rewritten to a(b(c)) and handled again. A name that source lacks is left out without an error.
void select_member(const Json& source, const std::string& item, Json& target) {
    const auto open = item.find('(');
    const auto slash = item.find('/');
    if (open != std::string::npos && (slash == std::string::npos || open < slash)) {
        if (item.back() != ')') throw QueryError("bad field");
        const std::string name = item.substr(0, open);
        // The 2 stands for the two parentheses: for a(b,c), open is 1 and the size 6, so the 3
        // characters from index 2 are taken, b,c.
        const std::string inner = item.substr(open + 1, item.size() - open - 2);
        const auto it = source.find(name);
        if (it == source.end()) return;
        if (it->is_array()) {
            Json list = Json::array();
            for (const auto& element : *it) list.push_back(select_fields(element, inner));
            target[name] = std::move(list);
        } else {
            target[name] = select_fields(*it, inner);
        }
        return;
    }
    if (slash != std::string::npos) {  // "a/b" is "a(b)"
        return select_member(source, item.substr(0, slash) + "(" + item.substr(slash + 1) + ")", target);
    }
    if (item == "*") {
        for (const auto& [key, value] : source.items()) target[key] = value;
        return;
    }
    if (const auto it = source.find(item); it != source.end()) target[item] = *it;
}

void select_into(const Json& source, const std::string& fields, Json& target) {
    if (!source.is_object()) {
        target = source;
        return;
    }
    for (const auto& item : split_top(fields)) select_member(source, item, target);
}

}  // namespace

FileQuery::FileQuery(const std::string& q) : root_(Parser(tokenize(q)).parse()) {}
// Defined here because the header only declares Node: std::unique_ptr needs the complete type to
// delete it, and so do the defaulted moves below.
FileQuery::~FileQuery() = default;
FileQuery::FileQuery(FileQuery&&) noexcept = default;
FileQuery& FileQuery::operator=(FileQuery&&) noexcept = default;

bool FileQuery::matches(const Json& file, const MatchContext& context) const {
    return evaluate(*root_, file, context);
}

Json select_fields(const Json& value, const std::string& fields) {
    if (!value.is_object()) return value;
    Json out = Json::object();
    select_into(value, fields, out);
    return out;
}

void order_files(std::vector<Json>& files, const std::string& order_by) {
    struct Key {
        std::string name;
        bool descending;
    };
    std::vector<Key> keys;
    for (const auto& part : split_top(order_by)) {
        const auto blank = part.find(' ');
        // find returns npos for a key without a blank, and substr then takes the whole part. With
        // name desc, blank is 4, the key is name and the rest must be exactly desc; asc is
        // refused, and so are two blanks in between.
        Key key{part.substr(0, blank), false};
        if (blank != std::string::npos) {
            if (part.substr(blank + 1) != "desc") throw QueryError("bad order");
            key.descending = true;
        }
        static const std::vector<std::string> known = {"createdTime", "folder", "modifiedByMeTime", "modifiedTime",
                                                       "name", "name_natural", "quotaBytesUsed", "recency",
                                                       "sharedWithMeTime", "starred", "viewedByMeTime"};
        if (!is_one_of(key.name, known)) throw QueryError("bad order key");
        if (key.name == "name_natural") key.name = "name";
        if (key.name == "recency") key.name = "modifiedTime";
        keys.push_back(key);
    }
    std::stable_sort(files.begin(), files.end(), [&](const Json& a, const Json& b) {
        for (const auto& key : keys) {
            // Values are compared as their dumped JSON text. A missing member becomes an empty
            // text, lower than any dump and therefore last with desc. contains has to come first,
            // because operator[] on a const Json requires the key to exist.
            const std::string left = key.name == "folder" ? a.value("parents", Json::array()).dump()
                                                          : a.contains(key.name) ? a[key.name].dump() : std::string();
            const std::string right = key.name == "folder" ? b.value("parents", Json::array()).dump()
                                                           : b.contains(key.name) ? b[key.name].dump() : std::string();
            if (left != right) return key.descending ? left > right : left < right;
        }
        return false;
    });
}

}  // namespace vesk_test::drive
