#pragma once
// The tokens a linked Google account's stored credential holds: its refresh token and its
// access token, as secrets a test plants and then searches for.
#include <gtest/gtest.h>

#include <string>

#include "support/whole_log.hpp"

namespace google_test {

inline vesk_test::NamedSecrets stored_tokens(const std::string& auth_string) {
    const vesk_core::Json stored = vesk_core::Json::parse(auth_string);
    vesk_test::NamedSecrets tokens{{"refresh token", stored.value("refresh_token", std::string())}};
    for (const char* member : {"token", "access_token"}) {
        if (stored.contains(member)) tokens.emplace_back(member, stored.at(member).get<std::string>());
    }
    EXPECT_EQ(tokens.size(), 2u) << stored.dump();
    return tokens;
}

}  // namespace google_test
