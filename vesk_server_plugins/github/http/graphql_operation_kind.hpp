#pragma once
// The kind of the operation a GraphQL document asks for, read from the document's
// definitions: fragment definitions (which GitHub's documents put first) say nothing, an
// operation definition says its kind by its keyword, and a shorthand "{ ... }" is a
// query. Comments, commas, strings and block strings are skipped as the GraphQL lexer
// skips them, so a string holding "mutation" is no operation.
//
// The operation sent is the one `operation_name` names, or else the document's only
// operation. Whatever cannot be told (no operation or several without a name, a name that
// is not there, a definition of another sort, a document cut short) is taken for a
// mutation: the kind that is sent once.
#include <optional>
#include <string_view>

namespace vesk_server_plugins::github::http {

enum class GraphqlOperationKind { query, mutation, subscription };

GraphqlOperationKind graphql_operation_kind(std::string_view document,
                                            std::optional<std::string_view> operation_name = std::nullopt);

}  // namespace vesk_server_plugins::github::http
