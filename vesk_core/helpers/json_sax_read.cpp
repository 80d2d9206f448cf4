#include "vesk_core/helpers/json_sax_read.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_sax_types.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"

namespace vesk_core::helpers {
namespace {

// A fault's place is shown, not its data: a key is cut to this many bytes, and a path of
// more steps shows its first and last ones around "...".
constexpr std::size_t kShownKeyBytes = 64;
constexpr std::size_t kShownFirstSteps = 8;
constexpr std::size_t kShownLastSteps = 3;

// nlohmann's number for "a number too large for a double" (out_of_range.406).
constexpr int kJsonNumberOverflowId = 406;

// At most kShownKeyBytes of a key, cut before a character, never inside one (the key is
// valid UTF-8: the lexer checked it).
std::string shown_member_key(const std::string& key) {
    if (key.size() <= kShownKeyBytes) return key;
    std::size_t end = kShownKeyBytes;
    while (end > 0 && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80) --end;
    return key.substr(0, end) + "...";
}

// One open array or object: the index of the item being read, or the key of the member.
struct OpenLevel {
    bool array = false;
    std::size_t index = 0;
    bool keyed = false;
    std::string key;
};

// Appended in place: a step built as `"[" + text + "]"` made g++ 12 at -O2 warn
// (-Wstringop-overflow) about the inlined insert at the front of a temporary.
void append_member_step(std::string& out, const OpenLevel& level, bool first) {
    if (level.array) {
        out += '[';
        out += std::to_string(level.index);
        out += ']';
        return;
    }
    if (!first) out += '.';
    out += level.key;
}

// "data.repository.issues.nodes[0].number"; "" at the top level.
std::string member_path_text(const std::vector<OpenLevel>& levels) {
    std::vector<const OpenLevel*> steps;
    for (const auto& level : levels) {
        if (level.array || level.keyed) steps.push_back(&level);
    }
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps.size() > kShownFirstSteps + kShownLastSteps && i == kShownFirstSteps) {
            out += "...";
            i = steps.size() - kShownLastSteps;
        }
        append_member_step(out, *steps[i], out.empty() || out.ends_with("..."));
    }
    return out;
}

// Builds the tree as nlohmann's own parser does and keeps the path of the member being
// read; stops at the first level past kMaxJsonTextDepth or value past the tree's budget.
class PathKeepingBuilder : public JsonSaxTypes {
public:
    PathKeepingBuilder(Json& root, std::size_t max_tree_bytes)
        : dom_(root, /*allow_exceptions=*/false), tally_(max_tree_bytes) {}

    bool null() { return within(tally_.scalar()) && value_read(dom_.null()); }
    bool boolean(bool value) { return within(tally_.scalar()) && value_read(dom_.boolean(value)); }
    bool number_integer(number_integer_t value) {
        return within(tally_.scalar()) && value_read(dom_.number_integer(value));
    }
    bool number_unsigned(number_unsigned_t value) {
        return within(tally_.scalar()) && value_read(dom_.number_unsigned(value));
    }
    bool number_float(number_float_t value, const string_t& text) {
        return within(tally_.scalar()) && value_read(dom_.number_float(value, text));
    }
    bool string(string_t& value) { return within(tally_.string(value.size())) && value_read(dom_.string(value)); }
    bool binary(binary_t& value) { return within(tally_.binary(value.size())) && value_read(dom_.binary(value)); }

    bool start_object(std::size_t size) { return open(false) && dom_.start_object(size); }
    bool key(string_t& name) {
        if (!within(tally_.key(name.size()))) return false;
        levels_.back().keyed = true;
        levels_.back().key = shown_member_key(name);
        return dom_.key(name);
    }
    bool end_object() { return close(dom_.end_object()); }
    bool start_array(std::size_t size) { return open(true) && dom_.start_array(size); }
    bool end_array() { return close(dom_.end_array()); }

    bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& error) {
        // The lexer stops at the first byte that breaks UTF-8, and that byte ends the
        // token it read: a token that is valid UTF-8 broke the JSON grammar instead.
        if (error.id == kJsonNumberOverflowId) {
            fault_ = UnreadableJson::Fault::kNumberOutOfRange;
        } else if (!is_valid_utf8(last_token)) {
            fault_ = UnreadableJson::Fault::kNotUtf8;
        } else {
            fault_ = UnreadableJson::Fault::kNotJson;
        }
        where_ = member_path_text(levels_);
        return false;
    }

    [[noreturn]] void fail() const {
        if (fault_ == UnreadableJson::Fault::kTooLarge) throw UnreadableJson::too_large(tally_.max_bytes());
        throw UnreadableJson(fault_, where_);
    }
    std::size_t tree_bytes() const noexcept { return tally_.bytes(); }

private:
    bool within(bool counted) {
        if (!counted) fault_ = UnreadableJson::Fault::kTooLarge;
        return counted;
    }
    bool open(bool array) {
        if (levels_.size() >= kMaxJsonTextDepth) {
            fault_ = UnreadableJson::Fault::kTooDeep;
            where_ = member_path_text(levels_);
            return false;
        }
        if (!within(array ? tally_.open_array() : tally_.open_object())) return false;
        OpenLevel level;
        level.array = array;
        levels_.push_back(std::move(level));
        return true;
    }
    bool close(bool built) {
        levels_.pop_back();
        tally_.close();
        return value_read(built);
    }
    // The item or member being read is done: the path moves to the next one.
    bool value_read(bool built) {
        if (!levels_.empty()) {
            OpenLevel& level = levels_.back();
            if (level.array) {
                ++level.index;
            } else {
                level.keyed = false;
            }
        }
        return built;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    tree_cost::SaxTally tally_;
    std::vector<OpenLevel> levels_;
    UnreadableJson::Fault fault_ = UnreadableJson::Fault::kNotJson;
    std::string where_;
};

}  // namespace

Json read_json_text_by_sax(std::string_view text, std::size_t max_tree_bytes, std::size_t& tree_bytes) {
    Json value;
    PathKeepingBuilder builder(value, max_tree_bytes);
    const bool whole = Json::sax_parse(text.begin(), text.end(), &builder);
    tree_bytes = builder.tree_bytes();
    if (!whole) {
        value = Json();  // the partial tree goes before the error does
        builder.fail();
    }
    return value;
}

}  // namespace vesk_core::helpers
