#pragma once
// The body of POST /get-users: exactly one of id, ids, username and usernames (present
// and not null: an empty text or list counts), checked on the raw body before anything
// else so that its refusal stands alone; and the three name lists, each without
// duplicates and only of the names X's user lookup knows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::twitter::requests {

// The allowed names, in the order the refusals list them.
const std::vector<std::string_view>& allowed_user_fields();
const std::vector<std::string_view>& allowed_user_expansions();
const std::vector<std::string_view>& allowed_user_tweet_fields();

// Validates whether only one of the four fields is provided.
void validate_fields(const vesk_core::Json& input);
// Validates user_fields and removes duplicates (likewise expansions and tweet_fields):
// an empty list becomes null.
void validate_user_fields(std::optional<std::vector<std::string>>& value);
void validate_expansions(std::optional<std::vector<std::string>>& value);
void validate_tweet_fields(std::optional<std::vector<std::string>>& value);

struct GetUsersRequest : handler::BaseRequestModel {
    std::optional<std::string> id;
    std::optional<std::vector<std::string>> ids;
    std::optional<std::string> username;
    std::optional<std::vector<std::string>> usernames;
    std::optional<std::vector<std::string>> user_fields;
    std::optional<std::vector<std::string>> expansions;
    std::optional<std::vector<std::string>> tweet_fields;

    static constexpr const char* model_name = "GetUsersRequest";
    static constexpr const char* model_description =
        "Request model for searching user by ID(s) / username(s).\n\n"
        "Exactly one of id, ids, username and usernames must be given.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetUsersRequest::id, "id")
            .description("User ID to retrieve; must be provided if username is absent."),
        handler::model::field(&GetUsersRequest::ids, "ids")
            .description("User IDs to retrieve; must be provided if usernames are absent."),
        handler::model::field(&GetUsersRequest::username, "username")
            .description("Username to retrieve; must be provided if id is absent."),
        handler::model::field(&GetUsersRequest::usernames, "usernames")
            .description("Usernames to retrieve; must be provided if IDs are absent."),
        handler::model::field(&GetUsersRequest::user_fields, "user_fields")
            .validator(&validate_user_fields)
            .description("A comma separated list of User fields to display."),
        handler::model::field(&GetUsersRequest::expansions, "expansions")
            .validator(&validate_expansions)
            .description("A comma separated list of fields to expand."),
        handler::model::field(&GetUsersRequest::tweet_fields, "tweet_fields")
            .validator(&validate_tweet_fields)
            .description("A comma separated list of Tweet fields to display."));

    static void validate_input(const vesk_core::Json& input) { validate_fields(input); }
};

}  // namespace vesk_server_plugins::twitter::requests
