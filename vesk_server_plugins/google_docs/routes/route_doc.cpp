#include "vesk_server_plugins/google_docs/routes/route_doc.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"

namespace vesk_server_plugins::google_docs::routes {

std::string docs_route_doc(std::string_view summary, std::optional<std::string_view> returns,
                           std::string_view args_prefix) {
    return common::route_doc({.summary = summary,
                              .arguments = {common::kRequestArgument, common::kHttpHeadersArgument},
                              .returns = returns,
                              .args_prefix = args_prefix});
}

}  // namespace vesk_server_plugins::google_docs::routes
