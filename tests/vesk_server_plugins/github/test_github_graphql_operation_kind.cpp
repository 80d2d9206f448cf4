// A GraphQL document's kind is its operation's, whatever fragments, comments and strings
// come before or around it; what cannot be told is taken for a mutation, sent once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/http/graphql_operation_kind.hpp"

namespace github_operation_kind_test {

using vesk_server_plugins::github::http::graphql_operation_kind;
using Kind = vesk_server_plugins::github::http::GraphqlOperationKind;

TEST(GraphqlOperationKind, IsTheOperationsWhateverComesBeforeIt) {
    struct Case {
        const char* document;
        Kind kind;
    };
    for (const Case c : {
             Case{"query Viewer { viewer { login } }", Kind::query},
             Case{"{ viewer { login } }", Kind::query},
             Case{"\xEF\xBB\xBF , \t{ viewer { login } }", Kind::query},
             Case{"mutation AddStar { addStar(input: {starrableId: \"R_1\"}) { clientMutationId } }", Kind::mutation},
             Case{"subscription OnIssue { issueOpened { id } }", Kind::subscription},
             Case{"fragment A on Issue { id title }\n\nfragment B on Issue { ...A number }\n\n"
                  "query Issues($owner: String!) { repository(owner: $owner) { issues { nodes { ...B } } } }",
                  Kind::query},
             Case{"fragment A on Issue { id }\nmutation Close { closeIssue(input: {issueId: \"I\"}) { issue { ...A } } }",
                  Kind::mutation},
             Case{"fragment A on Issue { id }\n{ node(id: \"I\") { ...A } }", Kind::query},
             Case{"# mutation in a comment\nquery Q { viewer { login } }", Kind::query},
             Case{"# query in a comment\nmutation M { addStar(input: {}) { clientMutationId } }", Kind::mutation},
             Case{"query Q { search(query: \"mutation { x }\") { issueCount } }", Kind::query},
             Case{"query Q { search(query: \"} mutation M { \\\" }\") { issueCount } }", Kind::query},
             Case{"query Q { search(query: \"\"\"\n} mutation M {\n\\\"\"\" }\n\"\"\") { issueCount } }", Kind::query},
             Case{"query Q($at: Input = {a: {b: 1}}) @cached(ttl: {s: 1}) { viewer { login } }", Kind::query},
             Case{"query($n: Int = 1) { viewer { login } }", Kind::query},
             // Cannot be told: sent once.
             Case{"", Kind::mutation},
             Case{"fragment A on Issue { id }", Kind::mutation},
             Case{"query A { viewer { login } }\nquery B { viewer { id } }", Kind::mutation},
             Case{"query Q { viewer { login }", Kind::mutation},
             Case{"query Q { search(query: \"open) { x } }", Kind::mutation},
             Case{"type Query { viewer: User }", Kind::mutation},
         }) {
        EXPECT_EQ(graphql_operation_kind(c.document), c.kind) << c.document;
    }
}

TEST(GraphqlOperationKind, OfSeveralIsTheOneNamed) {
    const std::string document =
        "fragment F on User { login }\nquery Read { viewer { ...F } }\nmutation Write { addStar(input: {}) { x } }";
    EXPECT_EQ(graphql_operation_kind(document, "Read"), Kind::query);
    EXPECT_EQ(graphql_operation_kind(document, "Write"), Kind::mutation);
    EXPECT_EQ(graphql_operation_kind(document, "F"), Kind::mutation) << "a fragment is no operation";
    EXPECT_EQ(graphql_operation_kind(document, "Missing"), Kind::mutation);
    EXPECT_EQ(graphql_operation_kind(document), Kind::mutation);
}

// GitHub's own documents, fragments first, are queries.
TEST(GraphqlOperationKind, TheIssueAndPullRequestDocumentsAreQueries) {
    namespace gql = vesk_server_plugins::github::gql;
    for (const std::string* document : {&gql::GQL_GET_LIST_ISSUE_QUERY, &gql::GQL_GET_ISSUE_QUERY,
                                        &gql::GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY, &gql::GQL_LIST_PULL_REQUESTS_QUERY,
                                        &gql::GQL_GET_PULL_REQUEST_QUERY,
                                        &gql::GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY}) {
        EXPECT_EQ(document->rfind("fragment", 0), 0u) << "the document starts with a fragment";
        EXPECT_EQ(graphql_operation_kind(*document), Kind::query) << *document;
    }
}

}  // namespace github_operation_kind_test
