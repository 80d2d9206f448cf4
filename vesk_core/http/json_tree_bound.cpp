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

// The parser's own small state (its stack of open containers).
constexpr std::size_t kParserOwnBytes = 4096;

// The lexer reads each token (a text, or a number's characters) into two buffers of its own
// that it keeps from token to token: the characters as read (a std::string, 15 of them in
// place, then doubling from 30) and the raw input (a std::vector<char>, doubling from 1).
// Each grows into a new block with the old one beside it while its characters are copied,
// so while a token of `length` raw characters is read the two hold at most one buffer's
// last two blocks and the other's last block. Found from the buffers' own growth, the
// figure is what the parse takes; the buffers' most in general (five times the token)
// would refuse bodies the parse has room for.
std::size_t lexer_bytes(std::size_t length) {
    constexpr std::size_t kInPlace = 15;
    const auto text_block = [](std::size_t capacity) { return capacity <= kInPlace ? 0 : heap_bytes(capacity + 1); };
    const auto raw_block = [](std::size_t capacity) { return capacity == 0 ? 0 : heap_bytes(capacity); };
    std::size_t text = kInPlace;
    while (text < length) text *= 2;
    std::size_t raw = length == 0 ? 0 : 1;
    while (raw < length) raw *= 2;
    const std::size_t text_growing = text_block(text / 2) + text_block(text) + raw_block(raw);
    const std::size_t raw_growing = raw_block(raw / 2) + raw_block(raw) + text_block(text);
    return std::max(text_growing, raw_growing);
}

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
    // The longest token's raw characters: a text with its quotes, or a scalar.
    std::size_t longest_token = 0;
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
                const std::size_t opened = at;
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
                longest_token = std::max(longest_token, std::min(at, size - 1) - opened + 1);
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
            default: {
                // A number or a literal: one scalar in the tree, whatever its length; the
                // lexer reads its characters as it reads a text's.
                tree += place();
                const std::size_t began = at;
                while (at + 1 < size && !ends_scalar(text[at + 1])) ++at;
                longest_token = std::max(longest_token, at - began + 1);
                break;
            }
        }
    }
    while (!open.empty()) close();
    return {tree, lexer_bytes(longest_token) + left_behind + kParserOwnBytes};
}

}  // namespace vesk_core::http
