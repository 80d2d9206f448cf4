#include "vesk_core/http/json_tree_bound.hpp"

#include <algorithm>
#include <vector>

#include "vesk_core/helpers/json_tree_cost.hpp"

namespace vesk_core::http {
namespace {

using namespace helpers::tree_cost;

// A container the scan is inside, as SaxTally sees it, with the values or members it holds.
struct Open {
    enum Kind : unsigned char { kArray, kEmptyObject, kObject } kind;
    bool expects_key = false;  // an object after its '{' or a ',': the next text is a key
    std::size_t count = 0;
};

// The lexer reads a text into two buffers of its own (the characters and their raw input),
// each doubling as it grows, and the tree copies the characters from the first: while the
// longest text is read, at most five times its length beside the tree.
constexpr std::size_t kLexerBytesPerTextByte = 5;
// The parser's own small state (its stack of open containers, a number's characters).
constexpr std::size_t kParserOwnBytes = 4096;

bool ends_scalar(char c) {
    switch (c) {
        case ' ': case '\t': case '\r': case '\n':
        case ',': case ':': case '[': case ']': case '{': case '}': case '"':
            return true;
        default:
            return false;
    }
}

}  // namespace

JsonTreeBound bound_json_tree(std::string_view text) {
    std::vector<Open> open;
    std::size_t tree = 0;
    std::size_t longest_text = 0;
    // The buffer a container leaves behind the last time it doubles: half its room.
    std::size_t left_behind = 0;
    const auto place = [&]() -> std::size_t {
        // A member's value is counted with its key.
        if (open.empty() || open.back().kind != Open::kArray) return 0;
        ++open.back().count;
        return kElementBytes;
    };
    const auto close = [&] {
        if (open.empty()) return;
        const Open& inner = open.back();
        left_behind = std::max(left_behind, inner.count * (inner.kind == Open::kArray ? kElementBytes : kMemberBytes) / 2);
        open.pop_back();
    };
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size; ++at) {
        const char c = text[at];
        switch (c) {
            case ' ': case '\t': case '\r': case '\n': case ':':
                if (c == ':' && !open.empty()) open.back().expects_key = false;
                break;
            case ',':
                if (!open.empty() && open.back().kind != Open::kArray) open.back().expects_key = true;
                break;
            case '[':
                tree += place() + kArrayBytes;
                open.push_back({Open::kArray});
                break;
            case '{':
                tree += place() + kObjectBytes;
                open.push_back({Open::kEmptyObject, true});
                break;
            case ']': case '}': close(); break;
            case '"': {
                // Its length once read: each escape stands for fewer bytes than it takes,
                // a \u escape for at most three (a surrogate pair, twelve, for four).
                std::size_t length = 0;
                ++at;
                while (at < size && text[at] != '"') {
                    if (text[at] == '\\' && at + 1 < size) {
                        const bool unicode = text[at + 1] == 'u';
                        length += unicode ? 3 : 1;
                        at += unicode ? 6 : 2;
                        continue;
                    }
                    ++length;
                    ++at;
                }
                longest_text = std::max(longest_text, length);
                const bool is_key = !open.empty() && open.back().kind != Open::kArray && open.back().expects_key;
                if (is_key) {
                    Open& object = open.back();
                    tree += (object.kind == Open::kEmptyObject ? kFirstMemberBytes : kMemberBytes) + text_bytes(length);
                    object.kind = Open::kObject;
                    object.expects_key = false;
                    ++object.count;
                } else {
                    tree += place() + string_bytes(length);
                }
                break;
            }
            default:
                // A number or a literal: one scalar, whatever its length.
                tree += place();
                while (at + 1 < size && !ends_scalar(text[at + 1])) ++at;
                break;
        }
    }
    while (!open.empty()) close();
    return {tree, kLexerBytesPerTextByte * heap_bytes(longest_text + 1) + left_behind + kParserOwnBytes};
}

}  // namespace vesk_core::http
