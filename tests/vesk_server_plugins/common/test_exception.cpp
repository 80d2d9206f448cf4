/*
 * Checks the HTTP status, message, error code and callback address that the shared plug-in
 * exceptions carry. Both tests walk a table of cases and read the values through the common base
 * type, as a caller that catches the base would.
 */
#include <gtest/gtest.h>

#include "vesk_server_plugins/common/exception.hpp"

namespace {

using namespace vesk_server_plugins::common;

TEST(SharedExceptions, StatusAndMessage) {
    struct Case {
        // Holding the base by value cuts off the derived part, so status and text must be stored
        // in the base itself for these checks to pass.
        vesk_core::VeskException error;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {IntegrationDoesNotExistException("github"), 404,
         "Integration does not exist: No DEFAULT account found on github. Please integrate first."},
        {IntegrationDoesNotExistException("sql", "db1"), 404,
         "Integration does not exist: No db1 account found on sql. Please integrate first."},
        {IntegrationExistsException("sql", "prod"), 409,
         "Integration conflict: Account prod is already exists on sql integration. To reintegrate, please remove old "
         "integration first."},
        {InvalidOAuth2StateException(), 400, "invalid_request"},
        {OAuth2CallbackException(VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR, "https://app/cb"), 302,
         "OAuth2 callback error: VeskOAuth2ErrorEnum.USER_DUPLICATE_ERROR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.status_code(), c.status);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(SharedExceptions, CallbackErrorCarriesTheCodeAndAddress) {
    struct Case {
        VeskOAuth2ErrorEnum error;
        const char* code;
    };
    // The text is not always the lower-cased enumerator: USER_DUPLICATE_ERROR is sent as
    // duplicate_user_error.
    const Case cases[] = {
        {VeskOAuth2ErrorEnum::INVALID_REQUEST, "invalid_request"},
        {VeskOAuth2ErrorEnum::INTEGRATION_ERROR, "integration_error"},
        {VeskOAuth2ErrorEnum::CANCELLED_ERROR, "cancelled_error"},
        {VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR, "duplicate_user_error"},
    };
    for (const auto& c : cases) {
        const OAuth2CallbackException error(c.error, "https://app.example/done?x=1");
        const vesk_core::VeskException& base = error;
        EXPECT_EQ(base.error_code(), c.code);
        EXPECT_EQ(base.callback_url(), "https://app.example/done?x=1");
    }
    // An invalid state leaves no stored address to go back to, so the optional is empty and no
    // redirect can be built from it.
    EXPECT_FALSE(InvalidOAuth2StateException().callback_url().has_value());
}

}  // namespace
