#include "vesk_server_plugins/google_docs/routes/route_doc.hpp"

namespace vesk_server_plugins::google_docs::routes {

std::string docs_route_doc(std::string_view summary, std::optional<std::string_view> returns,
                           std::string_view args_prefix) {
    static constexpr std::string_view kBlock = "            ";
    static constexpr std::string_view kLine = "                ";
    std::string doc(summary);
    doc += "\n\n";
    doc += kBlock;
    doc += args_prefix;
    doc += "Args:\n";
    doc += kLine;
    doc += "request: The request object.\n";
    doc += kLine;
    doc += "http_headers: The HTTP headers.\n";
    if (returns) {
        doc += "\n";
        doc += kBlock;
        doc += "Returns:\n";
        doc += kLine;
        doc += *returns;
        doc += "\n";
    }
    doc += kBlock;
    return doc;
}

}  // namespace vesk_server_plugins::google_docs::routes
