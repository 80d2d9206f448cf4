#include "vesk_core/helpers/json_text_read.hpp"

#include "vesk_core/helpers/json_tape.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "vesk_core/helpers/json_sax_read.hpp"

namespace vesk_core::helpers {
namespace {

namespace dom = simdjson::dom;

// Each thread keeps its parser's buffers for the next answer, up to this size of text; a
// larger text gets a parser of its own, so one rare large answer does not keep its
// buffers (several times the text) on every thread for the life of the process.
constexpr std::size_t kKeptParserBytes = 4u << 20;

// The tape (its parsers keep simdjson's default) is then never deeper than a tree the
// slower road accepts, so json_of_element recurses no further than that either.
static_assert(kMaxJsonTextDepth == simdjson::DEFAULT_MAX_DEPTH);

std::string text_of(UnreadableJson::Fault fault) {
    switch (fault) {
        case UnreadableJson::Fault::kNotJson: return "not JSON";
        case UnreadableJson::Fault::kNotUtf8: return "invalid UTF-8";
        case UnreadableJson::Fault::kNumberOutOfRange: return "a number out of range";
        case UnreadableJson::Fault::kTooDeep:
            return "nested deeper than " + std::to_string(kMaxJsonTextDepth) + " levels";
    }
    return "not JSON";
}

std::string message_of(UnreadableJson::Fault fault, const std::string& where) {
    return text_of(fault) + " at " + (where.empty() ? std::string("the top level") : where);
}

}  // namespace

UnreadableJson::UnreadableJson(Fault fault, std::string where)
    : OutsideAnswerError(message_of(fault, where)), fault_(fault), where_(std::move(where)) {}

std::string UnreadableJson::fault_text() const { return text_of(fault_); }

Json json_of_element(dom::element element) {
    switch (element.type()) {
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            Json out(Json::value_t::object);
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(object.size());
            for (const dom::key_value_pair member : object) {
                // operator[]: a repeated key keeps its first place and takes the later value.
                members[std::string(member.key)] = json_of_element(member.value);
            }
            return out;
        }
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            Json out(Json::value_t::array);
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(array.size());
            for (const dom::element item : array) items.push_back(json_of_element(item));
            return out;
        }
        case dom::element_type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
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

// The root of the text's tape, or nothing when the tape would read it otherwise.
bool parse_root(dom::parser& parser, std::string_view text, dom::element& root) {
    if (may_hold_negative_zero(text)) return false;
    return parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
}

}  // namespace

bool read_tape(std::string_view text, const std::function<void(dom::element)>& read) {
    ParserTurn turn(text.size());
    dom::element root;
    if (!parse_root(turn.parser(), text, root)) return false;
    try {
        read(root);
        return true;
    } catch (const LeftToTheTree&) {
        return false;
    }
}

Json read_json_text(std::string_view text) {
    {
        ParserTurn turn(text.size());
        dom::element root;
        if (parse_root(turn.parser(), text, root)) {
            try {
                return json_of_element(root);
            } catch (const LeftToTheTree&) {
            }
        }
    }
    return read_json_text_by_sax(text);
}

}  // namespace vesk_core::helpers
