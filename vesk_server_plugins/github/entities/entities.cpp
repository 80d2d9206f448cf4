// The REST constructors of the GitHub data model. Each keeps the known fields of
// GitHub's object, reads its date-times ("Z" as +00:00) and nests its records; a
// required member missing or unreadable is GitHub's failure (GithubAnswerError, 502).
#include <array>

#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/entities/contributor.hpp"
#include "vesk_server_plugins/github/entities/issue.hpp"
#include "vesk_server_plugins/github/entities/release.hpp"
#include "vesk_server_plugins/github/entities/user.hpp"
#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::entities {

using gql::fragments::is_empty_value;

namespace {

// Replaces the filled date-times of `data` by their +00:00 form.
template <class Keys>
void read_dates(Json& data, const Keys& keys, std::string_view record) {
    for (const char* key : keys) {
        if (!data.is_object() || !data.contains(key) || is_empty_value(data[key])) continue;
        const auto text = gql::fragments::read_date_time(data[key], record, key);
        data[key] = text ? Json(*text) : Json(nullptr);
    }
}

// A filled nested object replaced by its constructor's known-field form.
template <class Convert>
void convert_member(Json& data, const char* key, Convert convert) {
    if (data.is_object() && data.contains(key) && !is_empty_value(data[key])) data[key] = convert(data[key]);
}

Json require_map(const Json& data, std::string_view record) {
    if (!data.is_object()) throw http::GithubAnswerError(record, "(record)", "Input should be an object");
    return data;
}

}  // namespace

SimpleUser SimpleUser::from_dict(const Json& data) { return http::read_answer<SimpleUser>(require_map(data, "SimpleUser")); }

Permissions Permissions::from_dict(const Json& data) {
    return http::read_answer<Permissions>(require_map(data, "Permissions"));
}

Collaborator Collaborator::from_dict(const Json& data) {
    Json input = require_map(data, "Collaborator");
    if (input.contains("permissions")) {
        input["permissions"] = handler::model::model_to_json(Permissions::from_dict(input["permissions"]));
    }
    return http::read_answer<Collaborator>(input);
}

ContributorWeek ContributorWeek::from_dict(const Json& data) {
    for (auto it = data.begin(); data.is_object() && it != data.end(); ++it) {
        if (it.key() != "w" && it.key() != "a" && it.key() != "d" && it.key() != "c") {
            throw http::GithubAnswerError("ContributorWeek", it.key(), "Unexpected member");
        }
    }
    return http::read_answer<ContributorWeek>(require_map(data, "ContributorWeek"));
}

Contributor Contributor::from_dict(const Json& data) {
    Json input = require_map(data, "Contributor");
    if (!input.contains("weeks")) throw http::GithubAnswerError("Contributor", "weeks", "Field required");
    for (const auto& week : input["weeks"]) ContributorWeek::from_dict(week);
    if (is_empty_value(gql::fragments::member(input, "author"))) input["author"] = nullptr;
    return http::read_answer<Contributor>(input);
}

Label Label::from_dict(const Json& data) { return http::read_answer<Label>(require_map(data, "Label")); }
PullRequest PullRequest::from_dict(const Json& data) {
    return http::read_answer<PullRequest>(require_map(data, "PullRequest"));
}

Milestone Milestone::from_dict(const Json& data) {
    Json input = require_map(data, "Milestone");
    read_dates(input, Milestone::date_members, "Milestone");
    return http::read_answer<Milestone>(input);
}

Issue Issue::from_dict(const Json& data) {
    Json input = require_map(data, "Issue");
    read_dates(input, Issue::date_members, "Issue");
    // Nested records are validated with the issue, so a failure names its whole path.
    if (input.contains("milestone") && !is_empty_value(input["milestone"])) {
        read_dates(input["milestone"], Milestone::date_members, "Issue.milestone");
    }
    for (const char* key : Issue::dropped_when_empty) {
        if (input.contains(key) && is_empty_value(input[key]) && !input[key].is_null()) input.erase(key);
    }
    return http::read_answer<Issue>(input);
}

ReleaseReaction ReleaseReaction::from_dict(const Json& data) { return http::read_answer<ReleaseReaction>(data); }
ReleaseAssetUploader ReleaseAssetUploader::from_dict(const Json& data) {
    return http::read_answer<ReleaseAssetUploader>(data);
}
ReleaseAsset ReleaseAsset::from_dict(const Json& data) { return http::read_answer<ReleaseAsset>(data); }
Release Release::from_dict(const Json& data) { return http::read_answer<Release>(data); }

Commit Commit::from_dict(const Json& data) {
    Json input = require_map(data, "Commit");
    if (input.contains("commit") && input["commit"].is_object()) {
        Json& details = input["commit"];
        if (details.contains("verification") && details["verification"].is_object()) {
            read_dates(details["verification"], std::array{"verified_at"}, "Commit.commit.verification");
        }
        for (const char* who : CommitDetails::null_when_empty) {
            if (!details.contains(who)) continue;
            if (is_empty_value(details[who])) {
                details[who] = nullptr;
            } else if (details[who].is_object()) {
                read_dates(details[who], std::array{"date"}, "Commit.commit.author");
            }
        }
    }
    return http::read_answer<Commit>(input);
}

std::string CommitSearchContext::cache_key(const std::string& token_digest) const {
    std::string key = std::string(constant::GITHUB_PR_COMMITS_CACHE_KEY) + "::" + token_digest + "::" + repository;
    if (filters.author && !filters.author->empty()) key += "::author:" + *filters.author;
    if (filters.since_date) key += "::since:" + base::calendar_date(*filters.since_date);
    if (filters.until_date) key += "::until:" + base::calendar_date(*filters.until_date);
    return key;
}

}  // namespace vesk_server_plugins::github::entities
