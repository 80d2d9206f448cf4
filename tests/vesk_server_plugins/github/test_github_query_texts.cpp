// Every GraphQL text the plug-in sends (fragments, documents, and the documents made per
// call for a few page arguments and contribution kinds) against
// tests/snapshots/github_graphql/texts.txt, byte for byte: how a text is put together
// may change, what GitHub receives may not without a reviewed diff.
// VESK_UPDATE_SNAPSHOTS=1 rewrites the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/helper/organization.hpp"
#include "vesk_server_plugins/github/tasks/project_board.hpp"

namespace github_query_texts_test {
namespace {

namespace gql = vesk_server_plugins::github::gql;
namespace fr = vesk_server_plugins::github::gql::fragments;
using gql::FragmentTypes;

// Built from the source directory the build passes in, so the test finds the file and rewrites it
// in the source tree whatever directory it runs from.
const std::filesystem::path kTextsFile =
    std::filesystem::path(VESK_SOURCE_DIR) / "tests/snapshots/github_graphql/texts.txt";

// Pairs each text with the name that heads it in the snapshot. Names and order are part of the
// file: a text renamed, moved or inserted changes the snapshot as much as an edited text does. A
// new query or fragment is covered once it is listed here.
std::vector<std::pair<std::string, std::string>> every_text() {
    // The texts made per call are named after their arguments. The three project list queries
    // cover no cursor, a cursor with a quote that must be escaped, and reading from the end.
    std::vector<std::pair<std::string, std::string>> texts{
        {"LABEL_FRAGMENT", fr::LABEL_FRAGMENT},
        {"MILESTONE_FRAGMENT", fr::MILESTONE_FRAGMENT},
        {"REPOSITORY_FRAGMENT", fr::REPOSITORY_FRAGMENT},
        {"ISSUE_SIMPLE_FRAGMENT", fr::ISSUE_SIMPLE_FRAGMENT},
        {"PULL_REQUEST_SIMPLE_FRAGMENT", fr::PULL_REQUEST_SIMPLE_FRAGMENT},
        {"PULL_REQUEST_FRAGMENT", fr::PULL_REQUEST_FRAGMENT},
        {"ISSUE_FRAGMENT", fr::ISSUE_FRAGMENT},
        {"ISSUE_PROJECT_DETAILS_FRAGMENT", fr::ISSUE_PROJECT_DETAILS_FRAGMENT},
        {"PULL_REQUEST_PROJECT_DETAILS_FRAGMENT", fr::PULL_REQUEST_PROJECT_DETAILS_FRAGMENT},
        {"PROJECT_FRAGMENT", gql::PROJECT_FRAGMENT},
        {"PROJECT_ITEM_FRAGMENT", gql::PROJECT_ITEM_FRAGMENT},
        {"CONTENTLESS_PROJECT_ITEM_FRAGMENT", gql::CONTENTLESS_PROJECT_ITEM_FRAGMENT},
        {"GQL_GET_ISSUE_QUERY", gql::GQL_GET_ISSUE_QUERY},
        {"GQL_GET_LIST_ISSUE_QUERY", gql::GQL_GET_LIST_ISSUE_QUERY},
        {"GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY", gql::GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY},
        {"GQL_GET_PULL_REQUEST_QUERY", gql::GQL_GET_PULL_REQUEST_QUERY},
        {"GQL_LIST_PULL_REQUESTS_QUERY", gql::GQL_LIST_PULL_REQUESTS_QUERY},
        {"GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY",
         gql::GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY},
        {"GQL_PROJECT_LIST_QUERY", gql::GQL_PROJECT_LIST_QUERY},
        {"get_project_list_query(30)", gql::get_project_list_query(30, std::nullopt, std::nullopt)},
        {"get_project_list_query(20, \"c\\\"1\")", gql::get_project_list_query(20, "c\"1", false)},
        {"get_project_list_query(5, \"c\", from_last)", gql::get_project_list_query(5, "c", true)},
        {"project_items_query", vesk_server_plugins::github::tasks::get_list_project_items_task::project_items_query()},
        {"kOrganizationIdQuery", vesk_server_plugins::github::helper::kOrganizationIdQuery},
        {"contributions_query(all)",
         gql::contributions_query({FragmentTypes::COMMIT, FragmentTypes::ISSUE, FragmentTypes::PULL_REQUEST,
                                   FragmentTypes::PULL_REQUEST_REVIEW})},
    };
    // Each kind is asked alone as well as together with the others above, since the document is
    // put together from the kinds given. The query for later pages takes exactly one kind.
    for (const auto kind : {FragmentTypes::COMMIT, FragmentTypes::ISSUE, FragmentTypes::PULL_REQUEST,
                            FragmentTypes::PULL_REQUEST_REVIEW}) {
        const std::string name(gql::to_string(kind));
        texts.emplace_back("contributions_query(" + name + ")", gql::contributions_query({kind}));
        texts.emplace_back("contributions_pagination_query(" + name + ")", gql::contributions_pagination_query(kind));
    }
    return texts;
}

// Writes the snapshot's format: a heading with the name, the text, and a newline. The test builds
// the same block again for each text, so a change of the format has to be made in both places.
std::string joined(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string out;
    for (const auto& [name, text] : texts) out += "# ==== " + name + " ====\n" + text + "\n";
    return out;
}

TEST(GithubQueryTexts, EveryTextSentIsTheReviewedOne) {
    const std::string now = joined(every_text());
    const char* flag = std::getenv("VESK_UPDATE_SNAPSHOTS");
    // The value must be exactly 1; with another value, or an empty one, the test compares as
    // usual.
    if (flag != nullptr && std::string(flag) == "1") {
        // Opening an output file does not create its directories, so they are made first.
        std::filesystem::create_directories(kTextsFile.parent_path());
        // Binary mode keeps the platform from translating line ends, so the bytes in the file are
        // the bytes of the texts. The file is read in binary mode below for the same reason.
        std::ofstream(kTextsFile, std::ios::binary) << now;
        // A run that rewrites the file compares nothing and passes; the check is then the diff of
        // the file.
        return;
    }
    std::ifstream in(kTextsFile, std::ios::binary);
    ASSERT_TRUE(in.good()) << "No GraphQL texts at " << kTextsFile << "; run with VESK_UPDATE_SNAPSHOTS=1 and review";
    std::stringstream kept;
    kept << in.rdbuf();
    // Text by text, so a failure names the one that changed.
    const auto texts = every_text();
    const std::string kept_text = kept.str();
    // The offset of the block being compared. It moves on by the length of the present block, so
    // the blocks line up as long as those before them are unchanged; start with the first failure
    // reported.
    std::size_t at = 0;
    for (const auto& [name, text] : texts) {
        const std::string block = "# ==== " + name + " ====\n" + text + "\n";
        EXPECT_EQ(kept_text.compare(at, block.size(), block), 0)
            << name << " is not the text of " << kTextsFile << "; if that is intended, rerun with "
            << "VESK_UPDATE_SNAPSHOTS=1 and review the diff.\nNow:\n" << text;
        at += block.size();
    }
    // Comparing block by block stops after the last present text. This also catches what the file
    // holds beyond it, such as a text that was removed from the end of the list.
    EXPECT_EQ(kept_text, now);
}

}  // namespace
}  // namespace github_query_texts_test
