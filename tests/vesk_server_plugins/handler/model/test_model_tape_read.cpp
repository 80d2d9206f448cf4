// Models read straight from an answer's tape against the same text parsed by the model
// layer: wherever the tape gives a record it is parse_model's, fields set included; what
// it leaves (lax forms, rules refused, required members missing) parse_model reads or
// refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "vesk_server_plugins/handler/model/model.hpp"
#include "vesk_server_plugins/handler/model/tape_read.hpp"

namespace model_tape_read_test {
namespace {

using vesk_core::Json;
namespace m = vesk_server_plugins::handler::model;

enum class Color { Red, Green };
// The texts here are the accepted inputs: "green" is read as Color::Green, while "blue" matches
// neither entry and makes the tape read give no record.
constexpr auto describe_enum(Color) {
    return m::enumeration<Color>(m::value(Color::Red, "red"), m::value(Color::Green, "green"));
}

// x is required in spite of its initialiser, since the field declares no default; y may be missing
// or null. One of the cases erases x inside a list item to check that a nested failure refuses the
// whole record.
struct Point {
    std::int64_t x = 0;
    std::optional<std::int64_t> y;
    static constexpr auto fields = m::fields(m::field(&Point::x, "x"), m::field(&Point::y, "y"));
};

// Deriving from m::BaseModel gives Sample the model_fields_set that the comparison below relies
// on. The field id is required and reaches Sample through m::fields<Base>.
struct Base : m::BaseModel {
    std::string id;
    static constexpr auto fields = m::fields(m::field(&Base::id, "id"));
};

struct Sample : Base {
    std::string name;
    // An int is narrower than the whole numbers JSON text can hold: 5000000000 is past 2147483647,
    // so the tape must give no record instead of a truncated number.
    int small = 0;
    bool flag = false;
    // The full record gives the whole number 2 here, so a double has to accept an integer from the
    // tape as well.
    double ratio = 0;
    std::optional<std::string> note;
    std::vector<std::int64_t> numbers;
    std::optional<std::vector<Point>> points;
    Point origin;
    m::DateTime at;
    std::optional<m::DateTime> until;
    std::int64_t limit = 0;
    std::string code;
    std::optional<std::string> cursor;
    Color color = Color::Red;
    // The JSON type picks the alternative: 7 becomes the integer and "text" the string, and both
    // forms must be read from the tape.
    std::variant<std::string, std::int64_t> key;
    Json extra;
    std::string plus;

    // Members with a default, a factory or an optional type may be missing. That leaves id, name,
    // origin and at as the required ones.
    static constexpr auto fields = m::fields<Base>(
        m::field(&Sample::name, "name"), m::field(&Sample::small, "small").default_value(0),
        m::field(&Sample::flag, "flag").default_value(true), m::field(&Sample::ratio, "ratio").default_value(0.5),
        m::field(&Sample::note, "note").default_value("none"),
        m::field(&Sample::numbers, "numbers").default_factory([] { return std::vector<std::int64_t>{}; }),
        m::field(&Sample::points, "points"), m::field(&Sample::origin, "origin"), m::field(&Sample::at, "at"),
        m::field(&Sample::until, "until"), m::field(&Sample::limit, "limit").default_value(10).ge(1).le(100),
        m::field(&Sample::code, "code").default_value("ab").validator([](std::string& text) {
            // The limit applies to the text as given, before the suffix is added: "abc" has size 3
            // and passes, "abcd" has size 4 and is refused.
            if (text.size() > 3) throw std::invalid_argument("code too long");
            // The validator changes the value, so "abc" is stored as "abc!". A reader that skipped
            // it would differ from the other in the comparison, and one that ran it twice would
            // throw, as "abc!" has size 4.
            text += "!";
        }),
        m::field(&Sample::cursor, "cursor").not_nullable(), m::field(&Sample::color, "color").default_value(Color::Red),
        m::field(&Sample::key, "key").default_value("k"), m::field(&Sample::extra, "extra").default_value(nullptr),
        m::field(&Sample::plus, "plus").alias("+1").default_value(""));

    // Judges the record as a whole by throwing. The tape read must turn this refusal into an empty
    // result, just as it does for a single field's validator.
    static void validate_model(Sample& value) {
        if (value.name == "refused") throw std::invalid_argument("refused by the model");
    }
};

// Besides one valid value for each member, this holds forms that both readers must agree on: an
// unknown key "z" inside origin, points whose y is missing, null or given, a date without a time
// in until, and a null for note, whose default is "none".
const Json kFull = {{"id", "S1"},
                    {"name", "caf\u00e9 \"q\""},
                    {"small", -5},
                    {"flag", false},
                    {"ratio", 2},
                    {"note", nullptr},
                    {"numbers", {1, -2, 3}},
                    {"points", {{{"x", 1}}, {{"x", 2}, {"y", nullptr}}, {{"x", 3}, {"y", 4}}}},
                    {"origin", {{"x", 0}, {"y", 9}, {"z", "unknown"}}},
                    {"at", "2024-05-01T10:00:00+02:00"},
                    {"until", "2024-05-01"},
                    {"limit", 50},
                    {"code", "abc"},
                    {"cursor", "c1"},
                    {"color", "green"},
                    {"key", 7},
                    {"extra", {{"any", {1, "two"}}}},
                    {"+1", "plus one"}};

// An empty optional means that the reader in question gave no record, so the two sides can be
// judged separately.
struct Outcome {
    std::optional<Sample> tape;
    std::optional<Sample> tree;
};

// Writes the input to text once and gives that same text to both readers, so a difference between
// the results can only come from the reading.
Outcome read_both(const Json& input) {
    Outcome outcome;
    const std::string text = input.dump();
    // The tape's record is built inside the callback, while root is at hand. If the callback does
    // not run or the model is not read, outcome.tape stays empty.
    vesk_core::helpers::read_tape(text, [&](simdjson::dom::element root) { outcome.tape = m::read_tape_model<Sample>(root); });
    m::ValidationContext context(Json::array());
    Sample tree{};
    // Both conditions have to hold before the tree's record counts: parse_model reports success
    // and the context has collected no errors.
    if (m::parse_model(Json::parse(text), tree, context) && !context.has_errors()) outcome.tree = std::move(tree);
    return outcome;
}

struct Case {
    const char* name;
    std::function<void(Json&)> change;
    // False claims only that the tape gives no record. What parse_model makes of the same input is
    // not checked for those cases.
    bool tape_reads;
};

TEST(ModelTapeRead, ReadsWhatParseModelReadsAndLeavesTheRest) {
    const std::vector<Case> cases = {
        {"every member", [](Json&) {}, true},
        {"defaults for the missing",
         [](Json& s) {
             // These are all the members that may be missing; id, name, origin and at stay, so the
             // record is still complete. The alias "+1" is erased, since that is the key in the
             // input.
             for (const char* key : {"small", "flag", "ratio", "note", "numbers", "points", "until", "limit", "code",
                                     "cursor", "color", "key", "extra", "+1"}) {
                 s.erase(key);
             }
         },
         true},
        {"nulls of optionals", [](Json& s) { s["points"] = nullptr; s["until"] = nullptr; }, true},
        {"a text key of the union", [](Json& s) { s["key"] = "text"; }, true},
        {"a whole number past 32 bits for an int", [](Json& s) { s["small"] = 5000000000LL; }, false},
        {"a number as a text", [](Json& s) { s["origin"]["x"] = "5"; }, false},
        {"a flag as a number", [](Json& s) { s["flag"] = 1; }, false},
        {"a text as a number", [](Json& s) { s["name"] = 5; }, false},
        {"a list item of another type", [](Json& s) { s["numbers"][1] = true; }, false},
        {"a nested required member missing", [](Json& s) { s["points"][0].erase("x"); }, false},
        {"a required member missing", [](Json& s) { s.erase("id"); }, false},
        {"a date that does not parse", [](Json& s) { s["at"] = "2024-13-01"; }, false},
        {"a required date null", [](Json& s) { s["at"] = nullptr; }, false},
        {"a bound broken", [](Json& s) { s["limit"] = 500; }, false},
        {"a validator's refusal", [](Json& s) { s["code"] = "abcd"; }, false},
        {"null where not nullable", [](Json& s) { s["cursor"] = nullptr; }, false},
        {"an unknown enumeration value", [](Json& s) { s["color"] = "blue"; }, false},
        {"the model's own refusal", [](Json& s) { s["name"] = "refused"; }, false},
        {"not an object", [](Json& s) { s = Json::array({1}); }, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case changes its own copy, so one change cannot leak into the next case and kFull
        // stays complete.
        Json input = kFull;
        each.change(input);
        const Outcome outcome = read_both(input);
        if (!each.tape_reads) {
            EXPECT_FALSE(outcome.tape);
            continue;
        }
        // Fatal checks, because the optionals are dereferenced below. A failure here ends the
        // test, so the cases after it do not run.
        ASSERT_TRUE(outcome.tape) << "the tape left it";
        ASSERT_TRUE(outcome.tree);
        // Comparing the JSON forms covers the declared members at once, without an equality
        // operator on Sample or Point.
        EXPECT_EQ(m::model_to_json(*outcome.tape), m::model_to_json(*outcome.tree));
        // Checked on its own because a default filled in and the same value given explicitly look
        // alike in JSON; only this set tells them apart.
        EXPECT_EQ(outcome.tape->model_fields_set, outcome.tree->model_fields_set);
    }
}

TEST(ModelTapeRead, TheLastOfARepeatedKeyWinsAndDatesFollowTheGivenRule) {
    const Outcome repeated = read_both(Json::parse(R"({"id":"a","name":"first","at":"2024-01-01","origin":{"x":1},"name":"last"})"));
    ASSERT_TRUE(repeated.tape);
    EXPECT_EQ(repeated.tape->name, "last");
    EXPECT_EQ(m::model_to_json(*repeated.tape), m::model_to_json(*repeated.tree));

    // A dialect's rule reads every date-time of the record and of its nested records.
    const auto every_date_midnight = [](simdjson::dom::element) -> std::optional<m::DateTime> {
        // Ignores the element and returns one fixed moment, which differs from both dates in
        // kFull. Finding it in the result therefore shows that the rule was used in place of the
        // usual date reading.
        return m::DateTime::parse("2000-01-01T00:00:00Z");
    };
    const std::string text = kFull.dump();
    std::optional<Sample> read;
    vesk_core::helpers::read_tape(text, [&](simdjson::dom::element root) {
        read = m::read_tape_model<Sample>(root, every_date_midnight);
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at.to_string(), "2000-01-01T00:00:00Z");
    // until is optional, so it must be known to hold a value before it is dereferenced on the next
    // line.
    ASSERT_TRUE(read->until);
    EXPECT_EQ(read->until->to_string(), "2000-01-01T00:00:00Z");
}

}  // namespace
}  // namespace model_tape_read_test
