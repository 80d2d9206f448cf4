#pragma once
// Exception for GraphQL errors: 400 for every error GitHub reports in a GraphQL result,
// with GitHub's errors as the extra information {"details": [{"message", "extensions"}]}
// that the edge writes beside "detail".
#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::github::gql {

class GraphQLError : public vesk_core::VeskException {
public:
    explicit GraphQLError(std::string message, vesk_core::Json extra_dict = nullptr)
        : VeskException(std::move(message), 400, std::move(extra_dict)) {}
};

}  // namespace vesk_server_plugins::github::gql
