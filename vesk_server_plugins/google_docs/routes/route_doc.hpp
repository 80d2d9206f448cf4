#pragma once
// The documentation text of a Docs route (its catalogue description and MCP tool
// description): the summary, an empty line, the "Args:" block for the request and the
// headers, an optional "Returns:" block, and a last line of the block's indentation.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::google_docs::routes {

// `args_prefix` stands between the indentation and "Args:" (the list route's text has a
// stray quote there, which callers already see).
std::string docs_route_doc(std::string_view summary, std::optional<std::string_view> returns = std::nullopt,
                           std::string_view args_prefix = {});

}  // namespace vesk_server_plugins::google_docs::routes
