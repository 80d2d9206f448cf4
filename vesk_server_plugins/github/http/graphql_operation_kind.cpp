#include "vesk_server_plugins/github/http/graphql_operation_kind.hpp"

#include <array>
#include <cstddef>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vesk_server_plugins::github::http {
namespace {

bool name_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool name_continue(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// The document's tokens one at a time, ignored tokens and strings skipped: a name, or a
// single punctuator character ("{", "}", "(", ")", ...; "..." and numbers come as
// several, which no caller here minds).
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // False at the end, or at a string that never closes (then cut_short()).
    bool next(std::string_view& token) {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
                ++at_;
            } else if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
            } else if (c == '"') {
                if (!skip_string()) return false;
            } else if (text_.compare(at_, 3, "\xEF\xBB\xBF") == 0) {
                at_ += 3;
            } else if (name_start(c)) {
                const std::size_t start = at_;
                while (at_ < text_.size() && name_continue(text_[at_])) ++at_;
                token = text_.substr(start, at_ - start);
                return true;
            } else {
                token = text_.substr(at_++, 1);
                return true;
            }
        }
        return false;
    }

    // Past the "}" that closes the selection set just entered. Inside it only braces,
    // strings and comments can change where it ends, so the bytes between them are passed
    // over unread as tokens: a document is mostly its fragments' selections, and this is
    // read on every call.
    bool close_selection_set() {
        int depth = 1;
        while (at_ < text_.size()) {
            at_ = next_that_matters(at_);
            if (at_ >= text_.size()) break;
            const char c = text_[at_];
            if (c == '"') {
                if (!skip_string()) return false;
            } else if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
            } else {
                ++at_;
                depth += c == '{' ? 1 : -1;
                if (depth == 0) return true;
            }
        }
        return false;
    }

    bool cut_short() const noexcept { return cut_short_; }

private:
    // The first byte at or after `from` that kMatters, or the text's size. Sixteen bytes
    // are looked at together where SSE2 is there (every x86-64).
    std::size_t next_that_matters(std::size_t from) const noexcept {
#ifdef __SSE2__
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i hash = _mm_set1_epi8('#');
        for (; from + 16 <= text_.size(); from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + from));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                                              _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, hash)));
            if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
                return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
        }
#endif
        while (from < text_.size() && !kMatters[static_cast<unsigned char>(text_[from])]) ++from;
        return from;
    }

    static constexpr std::array<bool, 256> kMatters = [] {
        std::array<bool, 256> matters{};
        for (const unsigned char c : {'{', '}', '"', '#'}) matters[c] = true;
        return matters;
    }();

    // A block string ends at the first """ not escaped as \"""; an ordinary string at the
    // first " not escaped, and never runs past its line.
    bool skip_string() {
        if (text_.compare(at_, 3, "\"\"\"") == 0) {
            for (at_ += 3; at_ < text_.size(); ++at_) {
                if (text_.compare(at_, 4, "\\\"\"\"") == 0) {
                    at_ += 3;
                } else if (text_.compare(at_, 3, "\"\"\"") == 0) {
                    at_ += 3;
                    return true;
                }
            }
        } else {
            for (++at_; at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r'; ++at_) {
                if (text_[at_] == '\\') {
                    ++at_;
                } else if (text_[at_] == '"') {
                    ++at_;
                    return true;
                }
            }
        }
        cut_short_ = true;
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool cut_short_ = false;
};

struct Operation {
    GraphqlOperationKind kind;
    std::string_view name;  // empty for an anonymous operation
};

std::optional<GraphqlOperationKind> keyword_kind(std::string_view word) {
    if (word == "query") return GraphqlOperationKind::query;
    if (word == "mutation") return GraphqlOperationKind::mutation;
    if (word == "subscription") return GraphqlOperationKind::subscription;
    return std::nullopt;
}

// The document's operations, or nothing when it holds a definition of another sort or is
// cut short.
std::optional<std::vector<Operation>> operations_of(std::string_view document) {
    std::vector<Operation> operations;
    Tokens tokens(document);
    std::string_view token;
    while (tokens.next(token)) {
        bool operation = true;
        if (token != "{") {
            const auto kind = keyword_kind(token);
            operation = kind.has_value();
            if (!operation && token != "fragment") return std::nullopt;
            Operation found{kind.value_or(GraphqlOperationKind::mutation), {}};
            // The head up to the selection set: a name, variables whose default values may
            // hold braces of their own, directives.
            int parens = 0;
            bool first = true;
            while (true) {
                if (!tokens.next(token)) return std::nullopt;
                if (first && name_start(token.front())) found.name = token;
                first = false;
                if (token == "(") ++parens;
                if (token == ")") --parens;
                if (token == "{" && parens == 0) break;
            }
            if (operation) operations.push_back(found);
        } else {
            operations.push_back(Operation{GraphqlOperationKind::query, {}});
        }
        if (!tokens.close_selection_set()) return std::nullopt;
    }
    if (tokens.cut_short()) return std::nullopt;
    return operations;
}

}  // namespace

GraphqlOperationKind graphql_operation_kind(std::string_view document, std::optional<std::string_view> operation_name) {
    const auto operations = operations_of(document);
    if (!operations) return GraphqlOperationKind::mutation;
    if (operation_name) {
        for (const auto& operation : *operations) {
            if (operation.name == *operation_name) return operation.kind;
        }
        return GraphqlOperationKind::mutation;
    }
    return operations->size() == 1 ? operations->front().kind : GraphqlOperationKind::mutation;
}

}  // namespace vesk_server_plugins::github::http
