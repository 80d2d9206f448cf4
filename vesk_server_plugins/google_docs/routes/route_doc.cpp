#include "vesk_server_plugins/google_docs/routes/route_doc.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"

namespace vesk_server_plugins::google_docs::routes {

// This plug-in has a `common` of its own, hence the full name.
namespace shared = vesk_server_plugins::common;

std::string docs_route_doc(std::string_view summary, std::optional<std::string_view> returns,
                           std::string_view args_prefix) {
    return shared::route_doc(summary, {shared::kRequestArgument, shared::kHttpHeadersArgument}, {}, returns,
                             args_prefix);
}

}  // namespace vesk_server_plugins::google_docs::routes
