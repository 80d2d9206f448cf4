/*
 * Parses JSON bodies into the GitHub request models and checks which are refused, with what
 * message, and what values the accepted ones hold. Most checks go through `refusal`, which turns a
 * parse into one string, empty on success; the last test reads the models' field descriptions
 * instead, and one check calls the date reader directly. No server is involved, and each test
 * builds its own bodies and values, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "vesk_server_plugins/github/helper/repositories.hpp"
#include "vesk_server_plugins/github/requests/commits.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/requests/projects.hpp"
#include "vesk_server_plugins/github/requests/pull_requests.hpp"

namespace github_requests_test {
namespace {

using vesk_core::Json;
namespace gr = vesk_server_plugins::github::requests;
namespace gmodel = vesk_server_plugins::handler::model;

// The refusal messages of a body, joined; "" when it validates.
template <class T>
std::string refusal(const Json& body, T* out = nullptr) {
    // The value starts from the model's own defaults and the context is new for each call, so
    // neither fields nor errors carry over from an earlier body.
    T value{};
    gmodel::ValidationContext context;
    gmodel::parse_model(body, value, context);
    // Copied even when the body is refused, so a caller should read `out` only together with an
    // empty result.
    if (out != nullptr) *out = value;
    if (!context.has_errors()) return "";
    std::string text;
    // Each error ends with ";", so two read as "a;b;". An entry without "msg" still adds the ";"
    // and cannot pass for an accepted body.
    for (const auto& error : context.errors_json()) text += error.value("msg", std::string()) + ";";
    return text;
}

TEST(GithubIsoDates, TheIso8601GrammarAcceptsAndRefuses) {
    // An offset takes two digits, four digits or hh:mm, so +07 passes while +7 and +070 do not,
    // and it may follow a bare date. A fraction needs a digit after its dot or comma. Week dates
    // pass but the day-of-year form 2024-065 does not. Hours end at 23 and seconds at 59, and 29
    // February needs a leap year.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"2024-01-31", true},
        {"20240131", true},
        {"2024-W05", true},
        {"2024-W05-3", true},
        {"2024-01-31T10:00:00Z", true},
        {"2024-01-31T10:00:00z", false},
        {"2024-01-31T10:00:00Z ", false},
        {"2024-01-31T10:00:00+07:00", true},
        {"2024-01-31T10:00:00+0700", true},
        {"2024-01-31T10:00:00+07", true},
        {"2024-01-31T10:00:00+7", false},
        {"2024-01-31T10:00:00+070", false},
        {"2024-01-31T10:00:00.123456789", true},
        {"2024-01-31T10:00:00,5", true},
        {"2024-01-31T10:00:00.", false},
        {"2024-01-31 10:00", true},
        {"2024-01-31T10", true},
        {"2024-01-31T", false},
        {"2024-02-29", true},
        {"2023-02-29", false},
        {"2024-02-30", false},
        {"2024-13-01", false},
        {"2024-01-31T23:59:60", false},
        {"2024-01-31T24:00:00", false},
        {"2024-1-31", false},
        {"24-01-31", false},
        {"2024/01/31", false},
        {"2024-065", false},
        {"2024-01-31+07:00", true},
        {" 2024-01-31", false},
    };
    for (const auto& [text, accepted] : cases) {
        // Owner and repo are filled in, so a message can only be about `since`.
        const std::string message = refusal<gr::GetCommitsRequest>(Json{{"owner", "o"}, {"repo", "r"}, {"since", text}});
        if (accepted) {
            EXPECT_EQ(message, "") << text;
        } else {
            EXPECT_NE(message.find("Invalid date format for since: Date must be in ISO 8601 format"), std::string::npos)
                << text << " -> " << message;
        }
    }
    // The first bad field is the one named; the texts stay as sent.
    const std::string both = refusal<gr::GetIssueCommentsRequest>(
        Json{{"owner", "o"}, {"repo", "r"}, {"issue_number", 1}, {"created_at_from", "x"}, {"updated_at_from", "y"}});
    EXPECT_NE(both.find("Invalid date format for created_at_from: "), std::string::npos) << both;
    EXPECT_EQ(both.find("updated_at_from"), std::string::npos) << both;
}

TEST(GithubPlainDates, TheDayReaderOfTheSearches) {
    // The searches read a plain year-month-day, unlike the grammar above: "2024-1-5" passes here
    // although "2024-1-31" is refused there, and a time of day is refused as leftover data. A null
    // reason marks an accepted text.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-15", nullptr},
        {"2024-1-5", nullptr},
        {"", nullptr},
        {"2024-02-29", nullptr},
        {"2024-02-30", "day is out of range for month"},
        {"2024-01-15T10:00:00Z", "unconverted data remains: T10:00:00Z"},
        {"2024/01/31", "does not match format '%Y-%m-%d'"},
        {"24-01-31", "does not match format '%Y-%m-%d'"},
    };
    for (const auto& [text, reason] : cases) {
        const std::string issues = refusal<gr::SearchIssuesRequest>(Json{{"since", text}});
        // The other search model is tried through its other date field, so both are shown to apply
        // the same rule; the detailed reason is compared on the issue side only.
        const std::string pulls = refusal<gr::SearchPullRequestsRequest>(Json{{"until", text}});
        if (reason == nullptr) {
            EXPECT_EQ(issues, "") << text;
            EXPECT_EQ(pulls, "") << text;
        } else {
            EXPECT_NE(issues.find(std::string("Invalid date format for since: ")), std::string::npos) << text;
            EXPECT_NE(issues.find(reason), std::string::npos) << text << " -> " << issues;
            EXPECT_NE(pulls.find(std::string("Invalid date format for until: ") ), std::string::npos) << text;
        }
    }
    // Month and day without a leading zero come back as plain numbers.
    const auto date = gr::read_github_date("2024-1-5");
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.day, 5);
}

TEST(GithubRequests, DefaultsNullsBoundsAndEnumerations) {
    gr::SearchIssuesRequest issues;
    // An empty body passes, so the values below are the model's defaults: issues sort by update,
    // newest first, whereas pull requests below sort by creation, ascending.
    EXPECT_EQ(refusal<gr::SearchIssuesRequest>(Json::object(), &issues), "");
    EXPECT_EQ(issues.state, gr::IssueState::ALL);
    EXPECT_EQ(issues.sort, gr::IssueOrderBy::UPDATED);
    EXPECT_EQ(issues.direction, gr::Direction::DESC);
    EXPECT_FALSE(issues.summarize);

    gr::SearchPullRequestsRequest pulls;
    EXPECT_EQ(refusal<gr::SearchPullRequestsRequest>(Json{{"state", nullptr}, {"summarize", nullptr}}, &pulls), "");
    EXPECT_FALSE(pulls.state.has_value());  // an explicit null is not the default
    EXPECT_FALSE(pulls.summarize.has_value());
    EXPECT_EQ(pulls.sort, gr::PrOrderBy::CREATED);
    EXPECT_EQ(pulls.direction, gr::Direction::ASC);

    // Enumerated values are case-sensitive, `fields` takes names from a closed list, and a null
    // `summarize` is refused here though the pull request search accepts it.
    const std::pair<Json, bool> bodies[] = {
        {Json{{"state", "OPEN"}}, false},
        {Json{{"direction", "DESC"}}, false},
        {Json{{"fields", {"title", "url"}}}, true},
        {Json{{"fields", {"author"}}}, false},
        {Json{{"summarize", nullptr}}, false},
    };
    for (const auto& [body, accepted] : bodies) EXPECT_EQ(refusal<gr::SearchIssuesRequest>(body) == "", accepted) << body;

    const Json repo{{"owner", "o"}, {"repo", "r"}};
    gr::GetCollaboratorsRequest collaborators;
    EXPECT_EQ(refusal<gr::GetCollaboratorsRequest>(repo, &collaborators), "");
    EXPECT_EQ(collaborators.affiliation, vesk_server_plugins::github::helper::GithubCollaboratorAffiliation::ALL);
    Json bad_affiliation = repo;
    // ALL is the name of the C++ constant, not a text the body may carry; the spelling in capitals
    // is refused.
    bad_affiliation["affiliation"] = "ALL";
    EXPECT_NE(refusal<gr::GetCollaboratorsRequest>(bad_affiliation), "");
    Json page_zero = repo;
    page_zero["page"] = 0;
    EXPECT_EQ(refusal<gr::GetCollaboratorsRequest>(page_zero), "");  // no lower bound here
    EXPECT_NE(refusal<gr::GetReleasesRequest>(page_zero), "");
    // One value below and one above the accepted range, each in a body of its own so that neither
    // refusal can hide the other.
    for (const int per_page : {0, 101}) {
        Json body = repo;
        body["per_page"] = per_page;
        EXPECT_NE(refusal<gr::GQLListIssuesRequest>(body), "") << per_page;
    }
    EXPECT_NE(refusal<gr::GithubSearchIssuePrRequest>(Json{{"query", "x"}, {"order", "ASC"}}), "");
    // The sort value is taken with its "-+" intact, while the upper-case order in the line before
    // is refused.
    EXPECT_EQ(refusal<gr::GithubSearchIssuePrRequest>(Json{{"query", "x"}, {"sort", "reactions-+1"}}), "");
    EXPECT_NE(refusal<gr::GithubListProjectsRequest>(Json{{"organization", "o"}, {"min_permission_level", "write"}}), "");
}

TEST(GithubRequests, FieldOrderFollowsTheBases) {
    // Lists the field names in the order the model info holds them. Comparing whole vectors means
    // that an added, missing or moved field fails the test.
    const auto names = [](const gmodel::ModelInfo& info) {
        std::vector<std::string> out;
        for (const auto& field : info.fields) out.push_back(field.name);
        return out;
    };
    // `response_fields` comes first in both models, and the run from `per_page` to `direction` has
    // the same order in both, with each model's own fields around it.
    EXPECT_EQ(names(gmodel::model_info<gr::GithubListProjectsRequest>()),
              (std::vector<std::string>{"response_fields", "organization", "query", "min_permission_level", "per_page",
                                        "cursor", "from_last", "order_by", "direction"}));
    EXPECT_EQ(names(gmodel::model_info<gr::GQLListIssuesRequest>()),
              (std::vector<std::string>{"response_fields", "owner", "repo", "per_page", "cursor", "from_last", "order_by",
                                        "direction", "filter_by"}));
    const auto& commits = gmodel::model_info<gr::GetCommitsRequest>();
    // Index 3 relies on the field order, so a field inserted earlier would make this read another
    // description. The apostrophe is the typographic one, U+2019.
    EXPECT_EQ(*commits.fields[3].description,
              "SHA or branch to start listing commits from. Default: the repository\u2019s default branch.");
    const auto& search = gmodel::model_info<gr::SearchIssuesRequest>();
    // The placeholder stays in the description as literal text, braces included.
    EXPECT_NE(search.fields[1].description->find("({DEFAULT_OWNER})"), std::string::npos);
}

}  // namespace
}  // namespace github_requests_test
