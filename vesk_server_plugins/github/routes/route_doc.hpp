#pragma once
// The documentation text of a GitHub route handler, as the route catalogue and the MCP
// tool list show it: the first line, an empty line and the "Args:" block (and a
// "Returns:" block when given), indented as the handlers are nested.
#include <string>
#include <vector>

namespace vesk_server_plugins::github::routes {

inline std::string route_doc(const std::string& first_line,
                             const std::string& request_line = "request: The request object.",
                             const std::string& headers_line = "http_headers: The HTTP headers object.",
                             const std::vector<std::string>& returns = {}) {
    std::string doc = first_line + "\n\n            Args:\n                " + request_line + "\n                " +
                      headers_line + "\n";
    if (!returns.empty()) {
        doc += "\n            Returns:\n";
        for (const auto& line : returns) doc += "                " + line + "\n";
    }
    return doc + "            ";
}

}  // namespace vesk_server_plugins::github::routes
