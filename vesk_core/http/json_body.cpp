#include "vesk_core/http/json_body.hpp"

#include "vesk_core/threading/call_budget.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_sax_types.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http/ascii.hpp"
#include "vesk_core/http/json_tree_bound.hpp"
#include "vesk_core/http/large_parse_turn.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::http {
namespace {

// application/json, application/<anything>+json, with or without parameters.
bool is_json_media_type(std::string_view content_type) {
    const auto semicolon = content_type.find(';');
    std::string type = ascii_lower(content_type.substr(0, semicolon));
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }), type.end());
    if (type == "application/json") return true;
    return type.rfind("application/", 0) == 0 && type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string error_message(const nlohmann::detail::exception& error) {
    std::string text = error.what();
    if (const auto end = text.find("] "); text.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
        text.erase(0, end + 2);
    }
    return text;
}

struct TextShape {
    bool too_deep = false;
    std::size_t commas = 0;  // outside strings
};

// One pass over the text: brackets inside strings do not count, and the text need not be
// valid JSON. Stops at the first level past max_depth.
TextShape scan_shape(std::string_view text, std::size_t max_depth) noexcept {
    TextShape shape;
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth) {
                    shape.too_deep = true;
                    return shape;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case ',': ++shape.commas; break;
            default: break;
        }
    }
    return shape;
}

// Builds the tree as nlohmann's own parser does, but stops at the first level past
// max_depth or value past max_bytes (counted as json_tree_cost.hpp counts a tree), so a
// hostile text costs no more than the budget.
class BudgetedBuilder : public helpers::JsonSaxTypes {
public:
    BudgetedBuilder(Json& root, const JsonLimits& limits)
        : dom_(root, /*allow_exceptions=*/false), max_depth_(limits.max_depth), tally_(limits.max_bytes) {}

    bool null() { return within(tally_.scalar()) && dom_.null(); }
    bool boolean(bool value) { return within(tally_.scalar()) && dom_.boolean(value); }
    bool number_integer(number_integer_t value) { return within(tally_.scalar()) && dom_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return within(tally_.scalar()) && dom_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return within(tally_.scalar()) && dom_.number_float(value, text);
    }
    bool string(string_t& value) { return within(tally_.string(value.size())) && dom_.string(value); }
    bool binary(binary_t& value) { return within(tally_.binary(value.size())) && dom_.binary(value); }
    bool start_object(std::size_t size) { return open(tally_.open_object()) && dom_.start_object(size); }
    bool key(string_t& name) { return within(tally_.key(name.size())) && dom_.key(name); }
    bool end_object() {
        tally_.close();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return open(tally_.open_array()) && dom_.start_array(size); }
    bool end_array() {
        tally_.close();
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        // A number too large for a double is reported as out_of_range 406.
        if (error.id == 406) {
            fault_ = JsonFault::kNumberOutOfRange;
            return false;
        }
        fault_ = JsonFault::kMalformed;
        error_offset_ = position > 0 ? position - 1 : 0;
        error_text_ = error_message(error);
        return false;
    }

    JsonFault fault() const noexcept { return fault_; }
    std::size_t error_offset() const noexcept { return error_offset_; }
    const std::string& error_text() const noexcept { return error_text_; }
    std::size_t tree_bytes() const noexcept { return tally_.bytes(); }

private:
    bool within(bool counted) {
        if (!counted) fault_ = JsonFault::kTooLarge;
        return counted;
    }
    // The container just counted is open: it may not pass max_depth.
    bool open(bool counted) {
        if (!within(counted)) return false;
        if (tally_.depth() > max_depth_) {
            fault_ = JsonFault::kTooDeep;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    const std::size_t max_depth_;
    helpers::tree_cost::SaxTally tally_;
    JsonFault fault_ = JsonFault::kMalformed;
    std::size_t error_offset_ = 0;
    std::string error_text_;
};

// Whether the call may still hold `tree_bytes` of VESK_MAX_WALK_BYTES; if not, the fault
// that says so, named as the caller's body (not as an outside answer, as the charge's own
// refusal would).
bool within_call(std::size_t tree_bytes, ParsedJson& parsed) {
    if (tree_bytes <= threading::call_bytes_room()) return true;
    parsed.fault = JsonFault::kPastCallLimit;
    parsed.call_limit_bytes = threading::current_call_budget()->limits().max_kept_bytes;
    return false;
}

// Holds for the call what `hold` charges; false, with the budget's refusal as the fault,
// when the process has no room for it.
template <class Hold>
bool held_for_call(ParsedJson& parsed, const Hold& hold) {
    try {
        hold();
        return true;
    } catch (const ServerBusy& refused) {
        parsed.fault = JsonFault::kNoRoom;
        parsed.refusal = refused.what();
        parsed.retry_after_seconds = refused.retry_after_seconds();
        return false;
    }
}

unsigned seconds_to_wait_for_turn(const JsonLimits& limits) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.wait_for_turn).count();
    return static_cast<unsigned>(std::clamp<long long>(seconds, 1, 60));
}

}  // namespace

std::string json_too_large_text(const JsonLimits& limits) {
    std::string text = "would take more than " + std::to_string(limits.max_bytes) + " bytes of memory once parsed";
    if (limits.cut_for_keyless) return text + ", the most for a request without a valid API key. Send it with a valid API key.";
    return text + ", the limit set by VESK_MAX_JSON_BYTES. Raise VESK_MAX_JSON_BYTES to serve it.";
}

std::string json_too_deep_text(std::size_t max_depth) {
    return "nested deeper than " + std::to_string(max_depth) + " levels, the most VESK_MAX_JSON_DEPTH allows";
}

std::string json_past_limit_text(const ParsedJson& parsed, const JsonLimits& limits) {
    if (parsed.fault != JsonFault::kPastCallLimit) return json_too_large_text(limits);
    return "would take more memory once parsed than one call may hold (" + std::to_string(parsed.call_limit_bytes) +
           " bytes, the limit set by VESK_MAX_WALK_BYTES). Raise VESK_MAX_WALK_BYTES to serve it.";
}

bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept {
    return scan_shape(text, max_depth).too_deep;
}

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t extra;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            extra = 1; min = 0x80; code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; min = 0x800; code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; min = 0x10000; code = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= extra) return false;
        for (std::size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

ParsedJson parse_json_within(std::string_view text, const JsonLimits& limits) {
    ParsedJson parsed;
    parsed.value = Json(Json::value_t::discarded);
    if (is_blank(text)) {
        parsed.value = Json();
        return parsed;
    }
    if (!is_valid_utf8(text)) {
        parsed.fault = JsonFault::kNotUtf8;
        return parsed;
    }
    // A comma comes before a value of an array or a member of an object, each counted at
    // least an array element's bytes, so a text with that many commas is too large
    // however it is nested.
    const TextShape shape = scan_shape(text, limits.max_depth);
    if (shape.too_deep) {
        parsed.fault = JsonFault::kTooDeep;
        return parsed;
    }
    if (shape.commas > limits.max_bytes / helpers::tree_cost::kElementBytes) {
        parsed.fault = JsonFault::kTooLarge;
        return parsed;
    }
    // A long text's parse is bounded and held before anything is built: many large bodies
    // at once wait for room (or are refused) instead of building trees no charge has seen.
    const bool bounded = text.size() >= kBoundedJsonTextBytes;
    std::optional<threading::HeldBytes> parse_held;
    if (bounded) {
        const JsonTreeBound bound = bound_json_tree(text);
        if (bound.tree_bytes > limits.max_bytes) {
            parsed.fault = JsonFault::kTooLarge;
            return parsed;
        }
        if (!within_call(bound.tree_bytes, parsed)) return parsed;
        parse_held.emplace(threading::CallBudget::Holding::kProcess);
        const bool held = held_for_call(parsed, [&] {
            // Both charges judged first: a tree no call may hold is told so at once, not
            // after its parse's charge has waited for room that would never be enough.
            threading::refuse_unless_call_could_hold(bound.parse_bytes + bound.tree_bytes);
            parse_held->add(bound.parse_bytes, {});
            // Held for the call while it works on the body, like an outside answer's tree.
            threading::hold_in_hand(bound.tree_bytes, {});
        });
        if (!held) return parsed;
    }
    const bool large = text.size() >= kLargeJsonTextBytes;
    std::optional<LargeParseTurn> turn;
    if (large) {
        turn.emplace(limits.wait_for_turn);
        if (!turn->granted()) {
            parsed.fault = JsonFault::kBusy;
            parsed.retry_after_seconds = seconds_to_wait_for_turn(limits);
            return parsed;
        }
    }
    Json value;
    BudgetedBuilder builder(value, limits);
    const bool whole = Json::sax_parse(text.begin(), text.end(), &builder);
    parsed.tree_bytes = builder.tree_bytes();
    if (whole) {
        if (!bounded) {
            if (!within_call(parsed.tree_bytes, parsed) ||
                !held_for_call(parsed, [&] { threading::hold_in_hand(parsed.tree_bytes, {}); })) {
                return parsed;
            }
        }
        parsed.value = std::move(value);
        return parsed;
    }
    parsed.fault = builder.fault();
    parsed.error_offset = builder.error_offset();
    parsed.error_text = builder.error_text();
    if (large) {
        value = Json();  // the partial tree goes before its memory is handed back
        memory::return_free_memory();
    }
    return parsed;
}

Json parse_json_text(std::string_view text, const JsonLimits& limits) {
    ParsedJson parsed = parse_json_within(text, limits);
    switch (parsed.fault) {
        case JsonFault::kNone: return std::move(parsed.value);
        case JsonFault::kNotUtf8: throw VeskException("Request body is not valid UTF-8.", 400);
        case JsonFault::kTooDeep:
            throw VeskException("JSON body is " + json_too_deep_text(limits.max_depth) + ".", 400);
        case JsonFault::kTooLarge:
        case JsonFault::kPastCallLimit: throw VeskException("JSON body " + json_past_limit_text(parsed, limits), 413);
        case JsonFault::kNoRoom: throw ServerBusy(std::move(parsed.refusal), parsed.retry_after_seconds);
        case JsonFault::kBusy:
            throw ServerBusy("Too many large request bodies are being read; try again in " +
                                 std::to_string(parsed.retry_after_seconds) + " s.",
                             parsed.retry_after_seconds);
        case JsonFault::kNumberOutOfRange:
            // The parser's message quotes the whole number, which may be megabytes long.
            throw VeskException("JSON body holds a number out of range.", 400);
        case JsonFault::kMalformed: break;
    }
    throw RequestValidationError(Json::array({Json{{"type", "json_invalid"},
                                                   {"loc", Json::array({"body", parsed.error_offset})},
                                                   {"msg", "JSON decode error"},
                                                   {"input", Json::object()},
                                                   {"ctx", Json{{"error", std::move(parsed.error_text)}}}}}));
}

Json parse_json_body(const Request& request, const JsonLimits& limits) {
    const std::string content_type = request.content_type();
    if (!is_blank(content_type) && !is_json_media_type(content_type)) {
        throw VeskException("Unsupported media type: expected application/json.", 415);
    }
    return parse_json_text(request.body(), limits);
}

}  // namespace vesk_core::http
