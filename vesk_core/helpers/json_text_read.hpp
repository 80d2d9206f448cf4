#pragma once
// Reads an outside service's answer into vesk_core::Json: the one reader of every
// plug-in's client.
//
// The text is parsed by simdjson (structure found with SIMD instructions, strings
// unescaped in bulk) and the tree is built from its tape in one walk, with every object
// and list made at its final size and every text moved in once. The result is the one
// Json::parse gives: members in their order, a repeated key's last value at the first
// key's place, non-negative integers unsigned and negative ones signed, the same doubles.
// Whatever simdjson refuses or reads differently from Json::parse (invalid text, numbers
// beyond 64 bits or out of a double's range, "-0", its own depth limit) is read again by
// nlohmann's parser through a builder that keeps the member path and stops at
// kMaxJsonTextDepth levels (json_sax_read.hpp).
//
// The tree may take max_answer_tree_bytes() of memory (answer_tree_limit.hpp), counted as
// json_tree_cost.hpp counts a tree: on the tape, before anything is built, whenever the
// tape's size leaves the count in doubt; on the slower road value by value, stopping at the
// first past the budget. What the tree took is noted in the call's budget
// (threading::note_heap_growth).
//
// Every failure is an UnreadableJson whose text names the fault and where the reader
// stopped, never the library's words nor any value of the text: "a number out of range
// at data.repository.issue.number". A text nested deeper than kMaxJsonTextDepth is
// unreadable, so no tree this reader builds is deeper than that, and copying, writing or
// comparing one (all recursive in nlohmann's type) stays within a thread's stack.
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

// Levels of arrays and objects an answer may hold, simdjson's own limit: no service
// this server calls nests anywhere near it.
inline constexpr std::size_t kMaxJsonTextDepth = 1024;

// An outside answer that is no readable JSON: 502, because the fault lies beyond this
// server. A client catches it to name the service (and, for a record, the record) in
// its own error; one that does not still answers 502 with the neutral text.
class UnreadableJson : public OutsideAnswerError {
public:
    enum class Fault {
        kNotJson,           // a syntax error, an empty text, a lone surrogate escape
        kNotUtf8,           // bytes that are not well-formed UTF-8
        kNumberOutOfRange,  // a number beyond a double's range ("1e400", "-1e400")
        kTooDeep,           // more than kMaxJsonTextDepth levels
        kTooLarge,          // a tree past max_answer_tree_bytes() (the place is not kept)
    };

    // `where`: the member path where the reader stopped ("" for the top level).
    UnreadableJson(Fault fault, std::string where);
    // kTooLarge, naming `max_bytes`, the limit it passed.
    static UnreadableJson too_large(std::size_t max_bytes);

    Fault fault() const noexcept { return fault_; }
    const std::string& where() const noexcept { return where_; }
    // The fault alone, without the place: for answers whose member names may not be
    // shown (a token endpoint's).
    std::string fault_text() const;

private:
    UnreadableJson(Fault fault, std::string where, std::size_t max_bytes);

    Fault fault_;
    std::string where_;
    std::size_t max_bytes_ = 0;
};

// Throws UnreadableJson.
Json read_json_text(std::string_view text);

}  // namespace vesk_core::helpers
