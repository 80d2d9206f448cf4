// The reader of outside answers (read_json_text, simdjson's tape with nlohmann's parser as
// its slower road) against Json::parse on the same text: the same tree, member order,
// number types and values included, or both refuse. The reader may refuse alone only what
// it promises to: a text nested deeper than kMaxJsonTextDepth, or a tree past the answer's
// memory budget.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_targets.hpp"
#include "vesk_core/helpers/json_text_read.hpp"

namespace vesk_fuzz {
namespace {

using vesk_core::Json;
using vesk_core::helpers::UnreadableJson;

std::size_t depth_of(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
        return deepest + 1;
    }
    return 0;
}

// The same tree: nlohmann's == takes 1 and 1u and 1.0 for equal, dump() writes 1 and 1u
// alike, so the types are compared on their own.
bool same_types(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !same_types(x.value(), y.value())) return false;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_types(a[i], b[i])) return false;
        }
    }
    return true;
}

}  // namespace

int json_text(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Json> parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::exception&) {  // a syntax error, or a number past a double (out_of_range)
    }
    std::optional<Json> read;
    std::optional<UnreadableJson> refusal;
    try {
        read = vesk_core::helpers::read_json_text(text);
    } catch (const UnreadableJson& error) {
        refusal = error;
    }
    if (!parsed) {
        if (read) fail("read_json_text reads a text Json::parse refuses", "read: " + shown(read->dump()));
        return 0;
    }
    if (refusal) {
        const bool promised = (refusal->fault() == UnreadableJson::Fault::kTooDeep &&
                               depth_of(*parsed) > vesk_core::helpers::kMaxJsonTextDepth) ||
                              refusal->fault() == UnreadableJson::Fault::kTooLarge;
        if (!promised) fail("read_json_text refuses a text Json::parse reads", refusal->what());
        return 0;
    }
    if (read->dump() != parsed->dump() || !same_types(*read, *parsed)) {
        fail("read_json_text reads another tree than Json::parse",
             "read:   " + shown(read->dump()) + "\nparsed: " + shown(parsed->dump()));
    }
    return 0;
}

}  // namespace vesk_fuzz
