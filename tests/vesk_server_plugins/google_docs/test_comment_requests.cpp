/*
 * Parses JSON bodies into the comment requests and checks what is defaulted, accepted or refused.
 * Refusals are mostly read through errors_of, which turns the validation exception into its
 * messages, so an empty vector means the body passed. The last test calls the date validator
 * directly; there a bad date is a ValueError, whose text reappears in the request's message behind
 * a prefix naming the member.
 */
#include "vesk_server_plugins/google_docs/requests/comments.hpp"

#include <gtest/gtest.h>

#include "vesk_core/exception.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::google_docs::requests::ListCommentsRequest;
using vesk_server_plugins::google_docs::requests::SummarizeCommentsRequest;
using vesk_server_plugins::google_docs::requests::validate_date_format;
namespace model = vesk_server_plugins::handler::model;

// The messages of a body that fails, or nothing when it passes.
std::vector<std::string> errors_of(const Json& body) {
    // Only the validation error is caught. Any other exception leaves the helper and fails the
    // test that called it, instead of passing for a refusal.
    try {
        (void)model::parse<ListCommentsRequest>(body);
        return {};
    } catch (const vesk_core::RequestValidationError& error) {
        std::vector<std::string> messages;
        for (const auto& entry : error.errors()) messages.push_back(entry.at("msg").get<std::string>());
        return messages;
    }
}

TEST(CommentRequests, DefaultsAndTheSummaryBody) {
    const auto list = model::parse<ListCommentsRequest>(Json{{"document_id", "doc"}});
    EXPECT_EQ(list.page_size, 30);
    EXPECT_FALSE(list.page_token || list.include_deleted || list.start_modified_time || list.end_modified_time);
    EXPECT_EQ(model::parse<SummarizeCommentsRequest>(Json{{"document_id", "doc"}}).document_id, "doc");
    EXPECT_FALSE(errors_of(Json::object()).empty());
    // An explicit null is not the same as a missing member: missing gives 30, null leaves the page
    // size unset.
    EXPECT_FALSE(model::parse<ListCommentsRequest>(Json{{"document_id", "d"}, {"page_size", nullptr}}).page_size);
}

TEST(CommentRequests, PageSizeBounds) {
    // Both bounds are inclusive: 1 and 100 pass, while 0 and 101 give exactly one error each.
    for (const int size : {1, 100}) EXPECT_TRUE(errors_of(Json{{"document_id", "d"}, {"page_size", size}}).empty());
    for (const int size : {0, 101}) EXPECT_EQ(errors_of(Json{{"document_id", "d"}, {"page_size", size}}).size(), 1u);
    // A bound failure stops the date check.
    const auto both = errors_of(Json{{"document_id", "d"}, {"page_size", 0}, {"start_modified_time", "bad"}});
    // Fatal on purpose, since both[0] below would read past the end of an empty vector.
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].find("Invalid date format"), std::string::npos);
}

TEST(CommentRequests, DatesKeepTheirTextOrNameTheFirstBadMember) {
    // Offsets, a bare date, a space instead of the T and even an empty string are accepted, and
    // the member keeps the text exactly as sent.
    for (const char* good : {"2022-01-01T00:00:00Z", "2022-01-01T07:00:00+07:00", "2022-01-01", "2022-01-01 10:30", ""}) {
        const auto request = model::parse<ListCommentsRequest>(
            Json{{"document_id", "d"}, {"start_modified_time", good}, {"end_modified_time", "2000-01-01"}});
        EXPECT_EQ(request.start_modified_time, good);  // also a start after the end passes
    }
    // A single space is not treated as empty. The others fail on month 13, 30 February, the order
    // of the parts, a missing day and second 60.
    for (const char* bad : {" ", "2022-13-01", "2022-02-30", "01/01/2022", "2022-01", "2022-01-01T00:00:60"}) {
        EXPECT_EQ(errors_of(Json{{"document_id", "d"}, {"end_modified_time", bad}}),
                  std::vector<std::string>{
                      "Value error, Invalid date format for end_modified_time: Date must be in RFC 3339 format"})
            << bad;
    }
    // Both dates are bad, yet there is one message: the start is reported and the end is not.
    EXPECT_EQ(errors_of(Json{{"document_id", "d"}, {"start_modified_time", "x"}, {"end_modified_time", "y"}}),
              std::vector<std::string>{
                  "Value error, Invalid date format for start_modified_time: Date must be in RFC 3339 format"});
}

TEST(CommentRequests, ValidateDateFormatResults) {
    // No value and an empty string both mean no date, which is a valid result and not an error.
    EXPECT_FALSE(validate_date_format(std::nullopt).has_value());
    EXPECT_FALSE(validate_date_format(std::string()).has_value());
    const auto midnight = validate_date_format(std::string("2022-01-01"));
    ASSERT_TRUE(midnight.has_value());
    EXPECT_EQ(midnight->hour, 0);
    // A date without a zone has no offset at all, which differs from the offset of 0 that Z gives
    // below.
    EXPECT_FALSE(midnight->offset_micros().has_value());
    EXPECT_EQ(validate_date_format(std::string("2022-01-01T10:00:00Z"))->offset_micros(), 0);
    try {
        (void)validate_date_format(std::string("nope"));
        // Reached only if the validator accepts the text, so a missing exception cannot pass
        // unnoticed.
        FAIL();
    } catch (const vesk_core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Date must be in RFC 3339 format");
    }
}

}  // namespace
