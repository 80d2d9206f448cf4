// The GraphQL records' field tables against the fragment texts GitHub receives: every
// member a field is read from is one its record's fragment selects, a nested record's
// fragment is spread where its field reads it, and the keys of a node record are selected
// beside the record's own. The selection reader is held to the forms the fragments use.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/record_mapping.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"
#include "vesk_server_plugins/github/gql/fragments/selection.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"

namespace github_fragment_sources_test {
namespace {

using vesk_core::Json;
namespace fr = vesk_server_plugins::github::gql::fragments;
namespace model = vesk_server_plugins::handler::model;

// The selection at a dotted path ("labels.nodes[]" walks "labels" then "nodes"), or nothing.
const fr::Selection* selected_at(const fr::Selection& top, std::string_view path) {
    const fr::Selection* at = &top;
    while (!path.empty() && at != nullptr) {
        const std::size_t dot = path.find('.');
        std::string_view key = path.substr(0, dot);
        if (key.ends_with("[]")) key.remove_suffix(2);
        at = at->member(key);
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return at;
}

// What record T reads that its fragment text does not select, one line per fault.
template <class T>
std::vector<std::string> unselected_reads() {
    const fr::Selection top = fr::read_selection(T::fragment_text);
    std::vector<std::string> faults;
    for (const fr::FieldSource& source : fr::field_sources<T>()) {
        const std::string field(source.field);
        // A node record reads the members of its node the fragment selects, whichever they are.
        if (source.kind == fr::SourceKind::node_record) continue;
        const fr::Selection* at = selected_at(top, source.path);
        if (at == nullptr) {
            faults.push_back(field + ": " + std::string(source.path));
        } else if (source.nested_fragment != nullptr) {
            const std::string spread = fr::fragment_name(source.nested_fragment);
            if (std::find(at->spreads.begin(), at->spreads.end(), spread) == at->spreads.end()) {
                faults.push_back(field + ": " + std::string(source.path) + " without ..." + spread);
            }
        }
    }
    return faults;
}

TEST(GithubFragmentSources, EveryRecordReadsOnlyWhatItsFragmentSelects) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> records = {
        {"GQLIssue", unselected_reads<fr::GQLIssue>()},
        {"GQLIssueSimple", unselected_reads<fr::GQLIssueSimple>()},
        {"GQLIssueProjectDetails", unselected_reads<fr::GQLIssueProjectDetails>()},
        {"GQLPullRequest", unselected_reads<fr::GQLPullRequest>()},
        {"GQLPullRequestSimple", unselected_reads<fr::GQLPullRequestSimple>()},
        {"GQLPullRequestProjectDetails", unselected_reads<fr::GQLPullRequestProjectDetails>()},
        {"GQLLabel", unselected_reads<fr::GQLLabel>()},
        {"GQLMilestone", unselected_reads<fr::GQLMilestone>()},
        {"GQLRepository", unselected_reads<fr::GQLRepository>()},
    };
    for (const auto& [record, faults] : records) {
        EXPECT_TRUE(faults.empty()) << record << " reads what its fragment does not select: " << faults.front();
    }
}

// A record whose table reads a member its fragment leaves out and a nested record its
// fragment does not spread.
struct MisreadRecord {
    std::string id;
    std::int64_t comments = 0;
    std::optional<fr::GQLLabel> label;

    static constexpr const char* model_name = "MisreadRecord";
    static constexpr const char* fragment_text = R"(fragment Misread on Issue {
  id
  comments {
    totalCount
  }
  label {
    id
  }
})";
    static constexpr auto fields =
        model::fields(fr::from("id", model::field(&MisreadRecord::id, "id")),
                      fr::from("comments.count", model::field(&MisreadRecord::comments, "comments")),
                      fr::from("label", model::field(&MisreadRecord::label, "label")));
    static Json mapping(Json data) { return fr::map_record<MisreadRecord>(std::move(data)); }
};

TEST(GithubFragmentSources, AReadTheFragmentDoesNotSelectIsNamed) {
    EXPECT_EQ(unselected_reads<MisreadRecord>(),
              (std::vector<std::string>{"comments: comments.count", "label: label without ...LabelFragment"}));
}

// The short pull request's fragment asks for its projects only: project items in its node are
// not read, on either road, while the full pull request, whose fragment asks for both,
// reads them through the same declaration.
TEST(GithubFragmentSources, ANodeRecordReadsTheMembersItsRecordsFragmentSelects) {
    const Json item{{"id", "PVTI"},
                    {"type", "ISSUE"},
                    {"createdAt", "2024-05-01T10:00:00Z"},
                    {"updatedAt", "2024-05-01T10:00:00Z"},
                    {"fieldValues", Json{{"nodes", Json::array()}}}};
    const Json node{{"projectItems", Json{{"nodes", Json::array({item})}}},
                    {"projectsV2",
                     Json{{"nodes", Json::array({Json{{"id", "PVT"}, {"number", 1}, {"title", "B"}, {"url", "u"}}})}}}};
    const Json short_form = fr::GQLPullRequestSimple::mapping(node)["project_details"];
    EXPECT_EQ(short_form["project_items"], Json::array());
    EXPECT_EQ(short_form["projects"].size(), 1u);
    const Json full_form = fr::GQLPullRequest::mapping(node)["project_details"];
    EXPECT_EQ(full_form["project_items"].size(), 1u);
    EXPECT_EQ(full_form["projects"].size(), 1u);
}

// A date that cannot be read fails the mapping at once, so the order of the mapping's steps is
// the order in which faults are named: the record's own members, then its single records, then
// its lists of records.
TEST(GithubFragmentSources, TheMappingNamesTheFaultsInTheOrderOfItsSteps) {
    const Json bad_pull{{"createdAt", "never"}};
    Json node{{"createdAt", "soon"},
              {"milestone", Json{{"id", "M"}, {"dueOn", "later"}}},
              {"closedByPullRequestsReferences", Json{{"nodes", Json::array({bad_pull})}}}};
    const auto fault_of = [](const Json& issue) {
        try {
            fr::GQLIssue::mapping(issue);
        } catch (const vesk_server_plugins::github::http::GithubAnswerError& error) {
            return std::string(error.record()) + "." + std::string(error.member());
        }
        return std::string("none");
    };
    EXPECT_EQ(fault_of(node), "GQLIssue.created_at");
    node.erase("createdAt");
    EXPECT_EQ(fault_of(node), "GQLMilestone.due_on");
    node.erase("milestone");
    EXPECT_EQ(fault_of(node), "GQLPullRequestSimple.created_at");
}

TEST(GithubFragmentSources, TheSelectionReaderKeepsAnsweredKeysArgumentsAndInlineFragmentsAside) {
    const fr::Selection item = fr::read_selection(vesk_server_plugins::github::gql::PROJECT_ITEM_FRAGMENT);
    std::vector<std::string> keys;
    for (const fr::Selection& member : item.members) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "createdAt", "updatedAt", "fieldValues", "content"}));
    // Inline fragments add their members to the set they sit in; an alias is the answered key.
    const fr::Selection* content = item.member("content");
    ASSERT_NE(content, nullptr);
    for (const char* key : {"title", "body", "assignees", "issueState", "prState", "milestone", "repository"}) {
        EXPECT_NE(content->member(key), nullptr) << key;
    }
    EXPECT_EQ(content->member("state"), nullptr);
    const fr::Selection issue = fr::read_selection(fr::ISSUE_FRAGMENT);
    const fr::Selection* labels = selected_at(issue, "labels.nodes");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->spreads, std::vector<std::string>{"LabelFragment"});
    EXPECT_EQ(fr::fragment_name(fr::ISSUE_FRAGMENT), "Issue");
    EXPECT_THROW(fr::read_selection("fragment Broken on Issue {\n  id\n  parent {\n    url\n"), std::invalid_argument);
}

}  // namespace
}  // namespace github_fragment_sources_test
