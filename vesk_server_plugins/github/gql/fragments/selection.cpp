#include "vesk_server_plugins/github/gql/fragments/selection.hpp"

#include <cctype>
#include <stdexcept>

namespace vesk_server_plugins::github::gql::fragments {
namespace {

class SelectionReader {
public:
    explicit SelectionReader(std::string_view text) : text_(text) {}

    Selection read() {
        while (at_ < text_.size() && text_[at_] != '{') ++at_;
        Selection out;
        read_set(out);
        return out;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;

    [[noreturn]] void fail(const char* what) const {
        throw std::invalid_argument(std::string("GraphQL selection: ") + what + " at " + std::to_string(at_));
    }

    void skip_blanks() {
        while (at_ < text_.size() && (std::isspace(static_cast<unsigned char>(text_[at_])) || text_[at_] == ',')) {
            ++at_;
        }
    }

    bool next_is(char ch) {
        skip_blanks();
        return at_ < text_.size() && text_[at_] == ch;
    }

    std::string name() {
        skip_blanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
            ++at_;
        }
        if (at_ == start) fail("a name expected");
        return std::string(text_.substr(start, at_ - start));
    }

    // Arguments "( ... )", quoted texts included.
    void skip_arguments() {
        int depth = 0;
        do {
            if (at_ >= text_.size()) fail("unclosed arguments");
            const char ch = text_[at_++];
            if (ch == '"') {
                while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
                ++at_;
            } else if (ch == '(') {
                ++depth;
            } else if (ch == ')') {
                --depth;
            }
        } while (depth > 0);
    }

    void skip_directives() {
        while (next_is('@')) {
            ++at_;
            name();
            if (next_is('(')) skip_arguments();
        }
    }

    void read_set(Selection& into) {
        if (!next_is('{')) fail("'{' expected");
        ++at_;
        while (!next_is('}')) {
            if (at_ >= text_.size()) fail("unclosed selection");
            if (text_.compare(at_, 3, "...") == 0) {
                at_ += 3;
                const std::string spread = name();
                if (spread == "on") {
                    name();
                    skip_directives();
                    read_set(into);
                } else {
                    skip_directives();
                    into.spreads.push_back(spread);
                }
                continue;
            }
            Selection member;
            member.key = name();
            if (next_is(':')) {
                ++at_;
                name();
            }
            if (next_is('(')) skip_arguments();
            skip_directives();
            if (next_is('{')) read_set(member);
            into.members.push_back(std::move(member));
        }
        ++at_;
    }
};

}  // namespace

const Selection* Selection::member(std::string_view wanted) const {
    for (const Selection& each : members) {
        if (each.key == wanted) return &each;
    }
    return nullptr;
}

Selection read_selection(std::string_view fragment_text) { return SelectionReader(fragment_text).read(); }

std::string fragment_name(std::string_view fragment_text) {
    constexpr std::string_view kWord = "fragment ";
    const std::size_t start = fragment_text.find(kWord);
    if (start == std::string_view::npos) return {};
    const std::size_t from = start + kWord.size();
    const std::size_t end = fragment_text.find(' ', from);
    return std::string(fragment_text.substr(from, end - from));
}

}  // namespace vesk_server_plugins::github::gql::fragments
