#include "vesk_core/helpers/json_text_read.hpp"

#include "vesk_core/helpers/json_tape.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "vesk_core/helpers/answer_tree_limit.hpp"
#include "vesk_core/helpers/json_sax_read.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::helpers {
namespace {

namespace dom = simdjson::dom;

// Each thread keeps its parser's buffers for the next answer, up to this size of text; a
// larger text gets a parser of its own, so one rare large answer does not keep its
// buffers (several times the text) on every thread for the life of the thread. A GitHub
// page of 30 issues passes 256 KiB: a parser made for it each time cost 14% of the call's
// CPU. A burst's threads end once idle (http::WorkerPool), and their parsers with them.
constexpr std::size_t kKeptParserBytes = 4u << 20;

// The tape (its parsers keep simdjson's default) is then never deeper than a tree the
// slower road accepts, so json_of_element recurses no further than that either.
static_assert(kMaxJsonTextDepth == simdjson::DEFAULT_MAX_DEPTH);

std::string text_of(UnreadableJson::Fault fault, std::size_t max_bytes) {
    switch (fault) {
        case UnreadableJson::Fault::kNotJson: return "not JSON";
        case UnreadableJson::Fault::kNotUtf8: return "invalid UTF-8";
        case UnreadableJson::Fault::kNumberOutOfRange: return "a number out of range";
        case UnreadableJson::Fault::kTooDeep:
            return "nested deeper than " + std::to_string(kMaxJsonTextDepth) + " levels";
        case UnreadableJson::Fault::kTooLarge:
            return "it would take more than " + std::to_string(max_bytes) + " bytes of memory once read (" +
                   kMaxAnswerTreeBytesSetting + ")";
    }
    return "not JSON";
}

// A tree too large is so as a whole: no one member is to blame.
std::string message_of(UnreadableJson::Fault fault, const std::string& where, std::size_t max_bytes) {
    if (fault == UnreadableJson::Fault::kTooLarge) return text_of(fault, max_bytes);
    return text_of(fault, max_bytes) + " at " + (where.empty() ? std::string("the top level") : where);
}

using namespace tree_cost;

// The most one word of the tape can add to the tree, its characters aside: a container's
// opening word with the element's place it fills, a text's, or a key's (its member).
constexpr std::size_t kMostBytesOfTapeWord =
    std::max({array_bytes(1), object_bytes(1) - kMemberBytes + kElementBytes, string_bytes(0) + kElementBytes,
              kMemberBytes});
// The characters of a text or key of n >= 16 bytes take at most 3.5 n (text_bytes), shorter
// ones none: all of them together less than four times the answer's text.
constexpr std::size_t kMostCharacterBytesPerTextByte = 4;

// The tree `element` gives, as json_tree_bytes counts it, into `bytes`; false as soon as
// the count passes `max_bytes`, with nothing built.
bool count_tree(dom::element element, std::size_t& bytes, std::size_t max_bytes) {
    const auto add = [&](std::size_t more) {
        bytes += more;
        return bytes <= max_bytes;
    };
    switch (element.type()) {
        case dom::element_type::OBJECT: {
            std::size_t members = 0;
            const dom::object object = element.get_object().value_unsafe();  // held: the result is a temporary
            for (const dom::key_value_pair member : object) {
                ++members;
                if (!add(text_bytes(member.key.size())) || !count_tree(member.value, bytes, max_bytes)) return false;
            }
            return add(object_bytes(members));
        }
        case dom::element_type::ARRAY: {
            std::size_t items = 0;
            const dom::array array = element.get_array().value_unsafe();
            for (const dom::element item : array) {
                ++items;
                if (!count_tree(item, bytes, max_bytes)) return false;
            }
            return add(array_bytes(items));
        }
        case dom::element_type::STRING: return add(string_bytes(element.get_string_length().value_unsafe()));
        default: return true;
    }
}

// Answers whose tree is bounded by this little are not counted value by value.
constexpr std::size_t kBoundHeldAsItIs = std::size_t{4} << 20;

// The bytes the tree of the parsed text takes, or at most a few MiB more; throws kTooLarge
// when it would pass `max_bytes`. The tape's length bounds the tree from above, so only a
// tape whose bound is large is counted value by value.
std::size_t tree_bytes_of(const dom::parser& parser, dom::element root, std::size_t text_size, std::size_t max_bytes) {
    // The bound is held as it is while it is small beside what the call may still hold
    // (the busiest roads' answers, far from their limits), so only answers that could
    // matter are counted value by value.
    const std::size_t room = threading::call_bytes_room();
    // The root's first word holds the index of its last (simdjson's tape layout).
    const std::size_t words = (parser.doc.tape[0] & simdjson::internal::JSON_VALUE_MASK) + 1;
    if (words <= max_bytes / kMostBytesOfTapeWord) {
        const std::size_t bound = words * kMostBytesOfTapeWord + kMostCharacterBytesPerTextByte * text_size;
        if (bound <= std::min({max_bytes, room / 4, kBoundHeldAsItIs})) return bound;
    }
    std::size_t bytes = 0;
    if (!count_tree(root, bytes, max_bytes)) throw UnreadableJson::too_large(max_bytes);
    return bytes;
}

// What simdjson's parser writes for a text while it is read (its index of structural
// characters, 4 bytes each, and its tape, 8 bytes a value: at most about 10 bytes per byte
// of text, for a text of nothing but tiny values), held in the process's budget for the
// length of the read; a small text's is not worth the count.
constexpr std::size_t kParserBytesPerTextByte = 10;
constexpr std::size_t kParserHeldFromTextBytes = 64 * 1024;

class HeldParser {
public:
    explicit HeldParser(std::size_t text_size) {
        if (text_size >= kParserHeldFromTextBytes) held_.add(kParserBytesPerTextByte * text_size, {});
    }

private:
    threading::HeldBytes held_{threading::CallBudget::Holding::kProcess};
};

// json_of_element, adding the tree's bytes to `bytes`.
Json tree_of(dom::element element, std::size_t& bytes) {
    switch (element.type()) {
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            Json out(Json::value_t::object);
            auto& members = out.get_ref<Json::object_t&>();
            const std::size_t size = object.size();
            members.reserve(size);
            bytes += object_bytes(size);
            for (const dom::key_value_pair member : object) {
                bytes += text_bytes(member.key.size());
                // operator[]: a repeated key keeps its first place and takes the later value.
                members[std::string(member.key)] = tree_of(member.value, bytes);
            }
            return out;
        }
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            Json out(Json::value_t::array);
            auto& items = out.get_ref<Json::array_t&>();
            const std::size_t size = array.size();
            items.reserve(size);
            bytes += array_bytes(size);
            for (const dom::element item : array) items.push_back(tree_of(item, bytes));
            return out;
        }
        case dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            bytes += string_bytes(text.size());
            return Json(std::string(text));
        }
        case dom::element_type::INT64: {
            const std::int64_t value = element.get_int64().value_unsafe();
            if (value >= 0) return Json(static_cast<std::uint64_t>(value));
            return Json(value);
        }
        case dom::element_type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case dom::element_type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
            return Json(nullptr);
    }
    throw LeftToTheTree{};
}

}  // namespace

UnreadableJson::UnreadableJson(Fault fault, std::string where) : UnreadableJson(fault, std::move(where), 0) {}

UnreadableJson::UnreadableJson(Fault fault, std::string where, std::size_t max_bytes)
    : OutsideAnswerError(message_of(fault, where, max_bytes)),
      fault_(fault),
      where_(std::move(where)),
      max_bytes_(max_bytes) {}

UnreadableJson UnreadableJson::too_large(std::size_t max_bytes) {
    return UnreadableJson(Fault::kTooLarge, std::string(), max_bytes);
}

std::string UnreadableJson::fault_text() const { return text_of(fault_, max_bytes_); }

Json json_of_element(dom::element element) {
    std::size_t bytes = 0;
    return tree_of(element, bytes);
}

namespace {

// Whether the text may hold the number -0, which the tape cannot tell from 0 (Json::parse
// reads 0 as unsigned and -0 as signed). A "-0" inside a string passes the check too, and
// then only costs the slower reader.
bool may_hold_negative_zero(std::string_view text) {
    for (std::size_t at = text.find('-'); at != std::string_view::npos; at = text.find('-', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] != '0') continue;
        const char after = at + 2 < text.size() ? text[at + 2] : ' ';
        if ((after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E') continue;
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' || text[before - 1] == '\n' ||
                              text[before - 1] == '\r')) {
            --before;
        }
        if (before == 0 || text[before - 1] == ':' || text[before - 1] == ',' || text[before - 1] == '[') return true;
    }
    return false;
}

// The thread's kept parser, or none while a tape of it is being read (a reader that reads
// another text meanwhile gets a parser of its own).
thread_local dom::parser kept_parser;
thread_local bool kept_parser_busy = false;

class ParserTurn {
public:
    explicit ParserTurn(std::size_t text_size)
        : kept_(text_size <= kKeptParserBytes && !kept_parser_busy) {
        if (kept_) kept_parser_busy = true;
    }
    ~ParserTurn() {
        if (kept_) kept_parser_busy = false;
    }
    ParserTurn(const ParserTurn&) = delete;
    ParserTurn& operator=(const ParserTurn&) = delete;

    dom::parser& parser() { return kept_ ? kept_parser : own_; }

private:
    bool kept_;
    dom::parser own_;
};

// What the records read from one tape take (tape::charge), for the length of read_tape.
class RecordTally {
public:
    explicit RecordTally(std::size_t max_bytes) noexcept : max_bytes_(max_bytes), outer_(std::exchange(current, this)) {}
    ~RecordTally() { current = outer_; }
    RecordTally(const RecordTally&) = delete;
    RecordTally& operator=(const RecordTally&) = delete;

    static RecordTally* reading() noexcept { return current; }
    void charge(std::size_t bytes) {
        if (bytes > max_bytes_ - std::min(bytes_, max_bytes_)) throw UnreadableJson::too_large(max_bytes_);
        bytes_ += bytes;
    }
    std::size_t bytes() const noexcept { return bytes_; }

private:
    static thread_local RecordTally* current;
    const std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    RecordTally* outer_;
};

thread_local RecordTally* RecordTally::current = nullptr;

// The root of the text's tape, or nothing when the tape would read it otherwise.
bool parse_root(dom::parser& parser, std::string_view text, dom::element& root) {
    if (may_hold_negative_zero(text)) return false;
    return parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
}

}  // namespace

bool read_tape(std::string_view text, const std::function<void(dom::element)>& read) {
    const std::size_t max_bytes = max_answer_tree_bytes();
    const HeldParser parser_held(text.size());
    ParserTurn turn(text.size());
    dom::element root;
    if (!parse_root(turn.parser(), text, root)) return false;
    // A tape whose tree would not fit is refused on this road too, before its records are
    // read, so no reader sizes a list by what the answer holds without its memory counted;
    // what they take is held for the call before they are made.
    threading::hold_in_hand(tree_bytes_of(turn.parser(), root, text.size(), max_bytes), {});
    RecordTally tally(max_bytes);
    try {
        read(root);
    } catch (const LeftToTheTree&) {
        return false;
    }
    threading::note_heap_growth(tally.bytes());
    return true;
}

namespace tape {

void charge(std::size_t bytes) {
    if (RecordTally* tally = RecordTally::reading()) tally->charge(bytes);
}

}  // namespace tape

Json read_json_text(std::string_view text) {
    const std::size_t max_bytes = max_answer_tree_bytes();
    std::size_t bytes = 0;
    {
        const HeldParser parser_held(text.size());
        ParserTurn turn(text.size());
        dom::element root;
        if (parse_root(turn.parser(), text, root)) {
            // The tree is held for the call before it is built.
            threading::hold_in_hand(tree_bytes_of(turn.parser(), root, text.size(), max_bytes), {});
            try {
                Json tree = tree_of(root, bytes);
                threading::note_heap_growth(bytes);
                return tree;
            } catch (const LeftToTheTree&) {
                bytes = 0;
            }
        }
    }
    Json tree = read_json_text_by_sax(text, max_bytes, bytes);
    threading::hold_in_hand(bytes, {});
    threading::note_heap_growth(bytes);
    return tree;
}

}  // namespace vesk_core::helpers
