#include "vesk_server_plugins/twitter/requests/users.hpp"

#include <algorithm>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::twitter::requests {
namespace {

std::string joined(const std::vector<std::string_view>& names) {
    std::string out;
    for (const auto name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

void validate_names(std::optional<std::vector<std::string>>& value, const std::vector<std::string_view>& allowed,
                    const char* message) {
    if (!value || value->empty()) {
        value.reset();
        return;
    }
    std::vector<std::string> unique;
    for (auto& name : *value) {
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(std::move(name));
    }
    for (const auto& name : unique) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            throw vesk_core::ValueError(message + joined(allowed));
        }
    }
    *value = std::move(unique);
}

}  // namespace

const std::vector<std::string_view>& allowed_user_fields() {
    static const std::vector<std::string_view> names{
        "affiliation",     "confirmed_email",   "connection_status", "created_at",        "description",
        "entities",        "id",                "is_identity_verified", "location",       "most_recent_tweet_id",
        "name",            "parody",            "pinned_tweet_id",   "profile_banner_url", "profile_image_url",
        "protected",       "public_metrics",    "receives_your_dm",  "subscription",      "subscription_type",
        "url",             "username",          "verified",          "verified_followers_count", "verified_type",
        "withheld"};
    return names;
}

const std::vector<std::string_view>& allowed_user_expansions() {
    static const std::vector<std::string_view> names{"affiliation.user_id", "most_recent_tweet_id", "pinned_tweet_id"};
    return names;
}

const std::vector<std::string_view>& allowed_user_tweet_fields() {
    static const std::vector<std::string_view> names{
        "article",         "attachments",       "author_id",          "card_uri",          "community_id",
        "context_annotations", "conversation_id", "created_at",       "display_text_range", "edit_controls",
        "edit_history_tweet_ids", "entities",   "geo",                "id",                "in_reply_to_user_id",
        "lang",            "media_metadata",    "non_public_metrics", "note_tweet",        "organic_metrics",
        "possibly_sensitive", "promoted_metrics", "public_metrics",   "referenced_tweets", "reply_settings",
        "scopes",          "source",            "text",               "withheld"};
    return names;
}

void validate_fields(const vesk_core::Json& input) {
    int given = 0;
    for (const char* key : {"id", "ids", "username", "usernames"}) {
        const auto found = input.find(key);
        if (found != input.end() && !found->is_null()) ++given;
    }
    if (given != 1) throw vesk_core::ValueError("Only one of the four id(s) / username(s) fields must be provided.");
}

void validate_user_fields(std::optional<std::vector<std::string>>& value) {
    validate_names(value, allowed_user_fields(), "user_fields must contain valid fields: ");
}

void validate_expansions(std::optional<std::vector<std::string>>& value) {
    validate_names(value, allowed_user_expansions(), "expansions must contain valid expansions: ");
}

void validate_tweet_fields(std::optional<std::vector<std::string>>& value) {
    validate_names(value, allowed_user_tweet_fields(), "tweet_fields must contain valid fields: ");
}

}  // namespace vesk_server_plugins::twitter::requests
