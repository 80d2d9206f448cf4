// Parsing C++ models: required and optional fields, null against absence, bounds,
// enumerations, unions, lists, nested models, validators, and the plain form.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::handler {
namespace {

using vesk_core::Json;
namespace m = model;

enum class Color { Red, Green };
// The order here is the order in which an enum error lists the values: 'red' or 'green'.
constexpr auto describe_enum(Color) {
    return m::enumeration<Color>(m::value(Color::Red, "red"), m::value(Color::Green, "green")).description("A colour.");
}

struct Address {
    std::string street;
    std::optional<std::string> zip;
    static constexpr auto fields = m::fields(m::field(&Address::street, "street"), m::field(&Address::zip, "zip"));
};

// Several member initializers differ from the defaults in fields: limit starts at 0 but defaults
// to 10, flag at true but defaults to false, color at Green but defaults to Red. Parsing has to
// put the field default in place, so a default that isn't applied shows up as a wrong value in the
// tests.
struct Sample : BaseRequestModel {
    std::string name;
    std::optional<std::string> note;
    std::optional<std::string> cursor;
    int limit = 0;
    bool flag = true;
    double ratio = 0;
    std::vector<std::string> tags;
    Color color = Color::Green;
    std::optional<Address> address;
    std::variant<std::string, std::int64_t> key;
    std::optional<std::string> format;
    std::optional<m::DateTime> since;
    std::string code;

    // Naming the base puts its fields ahead of these, so response_fields comes first in the JSON
    // and in the errors. Absence and null are separate matters: cursor may be left out but not
    // sent as null, and format left out gives full while an explicit null gives no value. ge and
    // le include their bounds, so limit takes 1 and 100; gt and lt exclude theirs, so ratio
    // refuses 0 and 1. max_length counts list items for tags, min_length counts characters for
    // code.
    static constexpr auto fields = m::fields<BaseRequestModel>(
        m::field(&Sample::name, "name").description("Who."),
        m::field(&Sample::note, "note"),
        m::field(&Sample::cursor, "cursor").not_nullable(),
        m::field(&Sample::limit, "limit").default_value(10).ge(1).le(100),
        m::field(&Sample::flag, "flag").default_value(false),
        m::field(&Sample::ratio, "ratio").default_value(0.5).gt(0).lt(1),
        m::field(&Sample::tags, "tags").default_factory([] { return std::vector<std::string>{}; }).max_length(2),
        m::field(&Sample::color, "color").default_value(Color::Red),
        m::field(&Sample::address, "address"),
        m::field(&Sample::key, "key").default_value("k"),
        m::field(&Sample::format, "format").default_value("full"),
        m::field(&Sample::since, "since"),
        m::field(&Sample::code, "code").default_value("ab").min_length(2).pattern("^[a-z]+$"));
};

// Cuts each error down to its location, type and message, so the table doesn't depend on other
// keys. Accepted input gives an empty array, which then fails the comparison with the expected
// errors. An exception of another type is not caught and fails the test.
Json errors_of(const Json& input) {
    try {
        (void)m::parse<Sample>(input);
    } catch (const vesk_core::RequestValidationError& error) {
        Json brief = Json::array();
        for (const auto& e : error.errors()) brief.push_back(Json{{"loc", e["loc"]}, {"type", e["type"]}, {"msg", e["msg"]}});
        return brief;
    }
    return Json::array();
}

TEST(ModelParse, DefaultsFillWhatTheInputLeavesOut) {
    const auto sample = m::parse<Sample>(Json{{"name", "a"}, {"unknown", 1}});
    const Json plain = m::to_json(sample);
    const Json expected = Json::parse(R"({"response_fields": null, "name": "a", "note": null, "cursor": null,
        "limit": 10, "flag": false, "ratio": 0.5, "tags": [], "color": "red", "address": null, "key": "k",
        "format": "full", "since": null, "code": "ab"})");
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(plain.begin().key(), "response_fields") << "inherited fields come first";
    // is_set tells given from filled in: note is null in the record whether it was left out or
    // sent as null, but only a key in the input marks it as set.
    EXPECT_TRUE(m::is_set(sample, "name"));
    EXPECT_FALSE(m::is_set(sample, "note"));
}

TEST(ModelParse, ConvertsWhatCallersSendInLooseForms) {
    // Text converts to numbers and booleans where the field has such a type: "7" to 7, "yes" to
    // true. In the union, the number 5 fits only the integer alternative.
    const auto sample = m::parse<Sample>(Json::parse(R"({"name": "a", "limit": "7", "flag": "yes", "ratio": "0.25",
        "color": "green", "address": {"street": "Main", "extra": 1}, "key": 5, "format": null,
        "since": "2024-05-01T10:00:00+02:00", "note": null, "response_fields": ["a.b"]})"));
    EXPECT_EQ(sample.limit, 7);
    EXPECT_TRUE(sample.flag);
    EXPECT_DOUBLE_EQ(sample.ratio, 0.25);
    EXPECT_EQ(sample.color, Color::Green);
    ASSERT_TRUE(sample.address);
    EXPECT_EQ(sample.address->street, "Main");
    EXPECT_EQ(std::get<std::int64_t>(sample.key), 5);
    EXPECT_FALSE(sample.format) << "an explicit null replaces the default";
    ASSERT_TRUE(sample.since);
    EXPECT_EQ(sample.since->to_string(), "2024-05-01T10:00:00+02:00") << "the zone is kept as written";
    EXPECT_TRUE(m::is_set(sample, "note")) << "explicit null counts as given";
    EXPECT_EQ(sample.response_fields, (std::vector<std::string>{"a.b"}));
    // A text that looks like a number stays a text in a union that holds text.
    EXPECT_EQ(std::get<std::string>(m::parse<Sample>(Json{{"name", "a"}, {"key", "5"}}).key), "5");
}

struct Case {
    const char* input;
    const char* expected;  // the errors as [loc..., type, msg]
};

TEST(ModelParse, RefusesBadInputWithLocatedErrors) {
    // A missing key and a null give different errors: missing for the first, a type error for the
    // second. Fields don't stop one another, so a bad response_fields and an absent name are both
    // reported, in field order. 99999999999 would fit 64 bits, but limit is an int, so the size
    // error applies. A union that matches nothing reports one error per alternative, with str or
    // int added to the location, and a bad list element adds its index.
    const Case cases[] = {
        {R"({})", R"([[["body","name"],"missing","Field required"]])"},
        {R"({"name": null})", R"([[["body","name"],"string_type","Input should be a valid string"]])"},
        {R"({"name": 5})", R"([[["body","name"],"string_type","Input should be a valid string"]])"},
        {R"({"name": "a", "cursor": null})", R"([[["body","cursor"],"string_type","Input should be a valid string"]])"},
        {R"({"name": "a", "limit": 0})",
         R"([[["body","limit"],"greater_than_equal","Input should be greater than or equal to 1"]])"},
        {R"({"name": "a", "limit": 101})",
         R"([[["body","limit"],"less_than_equal","Input should be less than or equal to 100"]])"},
        {R"({"name": "a", "limit": 1.5})",
         R"([[["body","limit"],"int_from_float","Input should be a valid integer, got a number with a fractional part"]])"},
        {R"({"name": "a", "limit": "x"})",
         R"([[["body","limit"],"int_parsing","Input should be a valid integer, unable to parse string as an integer"]])"},
        {R"({"name": "a", "limit": 99999999999})",
         R"([[["body","limit"],"int_parsing_size","Unable to parse input string as an integer, exceeded maximum size"]])"},
        {R"({"name": "a", "flag": null})", R"([[["body","flag"],"bool_type","Input should be a valid boolean"]])"},
        {R"({"name": "a", "flag": "maybe"})",
         R"([[["body","flag"],"bool_parsing","Input should be a valid boolean, unable to interpret input"]])"},
        {R"({"name": "a", "ratio": 1})", R"([[["body","ratio"],"less_than","Input should be less than 1"]])"},
        {R"({"name": "a", "ratio": 0})", R"([[["body","ratio"],"greater_than","Input should be greater than 0"]])"},
        {R"({"name": "a", "tags": "x"})", R"([[["body","tags"],"list_type","Input should be a valid list"]])"},
        {R"({"name": "a", "tags": ["a", 1]})", R"([[["body","tags",1],"string_type","Input should be a valid string"]])"},
        {R"({"name": "a", "tags": ["a", "b", "c"]})",
         R"([[["body","tags"],"too_long","List should have at most 2 items after validation, not 3"]])"},
        {R"({"name": "a", "color": "blue"})", R"([[["body","color"],"enum","Input should be 'red' or 'green'"]])"},
        {R"({"name": "a", "address": {}})", R"([[["body","address","street"],"missing","Field required"]])"},
        {R"({"name": "a", "address": []})",
         R"([[["body","address"],"model_attributes_type","Input should be a valid dictionary or object to extract fields from"]])"},
        {R"({"name": "a", "key": 1.5})",
         R"([[["body","key","str"],"string_type","Input should be a valid string"],
             [["body","key","int"],"int_from_float","Input should be a valid integer, got a number with a fractional part"]])"},
        {R"({"name": "a", "since": "2024-02-30"})",
         R"([[["body","since"],"datetime_from_date_parsing","Input should be a valid datetime or date"]])"},
        {R"({"name": "a", "code": "a"})",
         R"([[["body","code"],"string_too_short","String should have at least 2 characters"]])"},
        {R"({"name": "a", "code": "AB"})",
         R"([[["body","code"],"string_pattern_mismatch","String should match pattern '^[a-z]+$'"]])"},
        {R"({"response_fields": "a"})",
         R"([[["body","response_fields"],"list_type","Input should be a valid list"],[["body","name"],"missing","Field required"]])"},
        {R"([1])",
         R"([[["body"],"model_attributes_type","Input should be a valid dictionary or object to extract fields from"]])"},
    };
    for (const auto& c : cases) {
        Json expected = Json::array();
        // For the empty object, e is [["body","name"],"missing","Field required"], so e[0] becomes
        // loc, e[1] type and e[2] msg. The errors are compared as an array, so their order counts.
        for (const auto& e : Json::parse(c.expected)) expected.push_back(Json{{"loc", e[0]}, {"type", e[1]}, {"msg", e[2]}});
        EXPECT_EQ(errors_of(Json::parse(c.input)), expected) << c.input;
    }
}

struct Range {
    std::string since;
    std::string until;
    // Runs after the fields have passed, so it sees since with the time already added by the field
    // validator. The comparison is plain text order, which follows time for dates written year
    // first with fixed widths: 2024-01-02T00:00:00 is greater than 2024-01-01 at the tenth
    // character.
    static void validate_model(Range& range) {
        if (range.since > range.until) throw vesk_core::ValueError("since is after until");
    }
    static constexpr auto fields = m::fields(
        m::field(&Range::since, "since").validator([](std::string& v) {
            // Works on the parsed value by reference. 2024-01-01 has 10 characters and passes,
            // 2024 has 4 and is refused. The next line makes it 19 characters long, so a second
            // run on the same value would refuse it.
            if (v.size() != 10) throw vesk_core::ValueError("Invalid date format for since");
            v += "T00:00:00";
        }),
        m::field(&Range::until, "until"));
};

TEST(ModelParse, ValidatorsRefuseWithValueErrorsAndRunAfterTheFields) {
    const auto ok = m::parse<Range>(Json{{"since", "2024-01-01"}, {"until", "2024-12-31"}});
    EXPECT_EQ(ok.since, "2024-01-01T00:00:00") << "a validator may change the value";

    // Returns the errors whole, unlike errors_of, so the expectations below also show that value
    // errors carry only loc, msg and type. Both returns give Json by value, so the result outlives
    // the caught exception.
    const auto errors = [](const Json& input) {
        try {
            (void)m::parse<Range>(input);
        } catch (const vesk_core::RequestValidationError& error) {
            return error.errors();
        }
        return Json::array();
    };
    EXPECT_EQ(errors(Json{{"since", "2024"}, {"until", "x"}}),
              Json::parse(R"([{"loc":["body","since"],"msg":"Value error, Invalid date format for since","type":"value_error"}])"));
    // A model-level failure belongs to no single field, so its location stops at body.
    EXPECT_EQ(errors(Json{{"since", "2024-01-02"}, {"until", "2024-01-01"}}),
              Json::parse(R"([{"loc":["body"],"msg":"Value error, since is after until","type":"value_error"}])"));
    // The model check does not run while a field fails.
    EXPECT_EQ(errors(Json{{"since", "2024-01-02"}}).size(), 1U);
}

TEST(ModelParse, ErrorLocationsFollowTheGivenPrefix) {
    try {
        (void)m::parse<Address>(Json::object(), Json::array({"arguments", "request"}));
        // Reached only when parse doesn't throw; without it the test would then pass with nothing
        // checked.
        FAIL();
    } catch (const vesk_core::RequestValidationError& error) {
        EXPECT_EQ(error.errors()[0]["loc"], Json::parse(R"(["arguments","request","street"])"));
        // The 2 drops the two prefix entries, leaving street as the printed location.
        EXPECT_EQ(m::format_validation_errors("Address", error.errors(), 2),
                  "1 validation error for Address\nstreet\n  Field required [type=missing]");
    }
}

// Nests lists, optionals and whole models, so that taking an input apart reaches text and
// containers several levels down. owner may be left out but refuses null.
struct Shelf {
    std::string label;
    std::vector<Address> addresses;
    std::optional<std::vector<std::string>> notes;
    std::optional<Sample> sample;
    std::optional<std::string> owner;
    static constexpr auto fields = m::fields(m::field(&Shelf::label, "label"), m::field(&Shelf::addresses, "addresses"),
                                             m::field(&Shelf::notes, "notes"), m::field(&Shelf::sample, "sample"),
                                             m::field(&Shelf::owner, "owner").not_nullable());
};

// The record and the errors of one road: {"record": <plain form or null>, "errors": [...]}.
template <class T, class Parse>
Json outcome(Parse&& parse) {
    m::ValidationContext context(Json::array());
    T out{};
    // On failure out may be partly filled, so null stands in for the record and the errors tell
    // the outcome.
    const bool ok = parse(out, context);
    return Json{{"record", ok ? m::to_json(out) : Json(nullptr)}, {"errors", context.errors_json()}};
}

// An input the reader may take apart gives the same record and the same errors, in the
// same order, as one it must leave alone; the record written from a value given up is
// the same JSON as from a value kept.
TEST(ModelParse, AnInputGivenUpReadsAsTheSameRecordWithTheSameErrors) {
    // The inputs range from complete records to failures at different depths. The second one is
    // used again after the loop by its index and has to stay valid, since m::parse throws on
    // errors. Its long note is too big to sit inside the string object, so moving it hands over a
    // heap buffer, unlike the short texts.
    const char* inputs[] = {
        R"({"label": "a", "addresses": []})",
        R"({"label": "a", "addresses": [{"street": "Main", "zip": "1"}, {"street": "Side", "more": 1}],
            "notes": ["x", "a text longer than the small-string buffer"], "unknown": {"deep": [1]},
            "sample": {"name": "n", "tags": ["t"], "key": "k5", "code": "abc", "address": {"street": "S"},
                       "since": "2024-05-01T10:00:00Z"}, "owner": "o"})",
        R"({"addresses": []})",
        R"({"label": 5, "addresses": "x"})",
        R"({"label": null, "addresses": [{"street": null}, {"zip": 3}, []]})",
        R"({"label": "a", "addresses": [], "owner": null})",
        R"({"label": "a", "addresses": [], "notes": [1, "b", null]})",
        R"({"label": "a", "addresses": [], "sample": {"name": "n", "tags": ["a", "b", "c"], "code": "AB",
            "key": 1.5, "address": {}}})",
        R"({"label": "a", "addresses": [], "sample": {"name": "n", "cursor": null, "limit": "x"}})",
        R"([1])",
    };
    for (const char* text : inputs) {
        const Json input = Json::parse(text);
        const Json kept = outcome<Shelf>([&](Shelf& out, m::ValidationContext& c) { return m::parse_model(input, out, c); });
        // A copy, because parse_model_taken may take its input apart; given is not read again
        // after the call.
        Json given = input;
        const Json taken =
            outcome<Shelf>([&](Shelf& out, m::ValidationContext& c) { return m::parse_model_taken(given, out, c); });
        EXPECT_EQ(taken, kept) << text;
    }

    const Json input = Json::parse(inputs[1]);
    Shelf shelf = m::parse<Shelf>(input);
    // Has to be written before the move below, after which the content of shelf can't be relied
    // on.
    const Json written = m::to_json(shelf);
    // Compares dumped text instead of Json values, so the key order has to match as well.
    EXPECT_EQ(m::to_json(std::move(shelf)).dump(), written.dump());
}

}  // namespace
}  // namespace vesk_server_plugins::handler
