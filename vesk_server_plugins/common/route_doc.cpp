#include "vesk_server_plugins/common/route_doc.hpp"

namespace vesk_server_plugins::common {

std::string route_doc(const RouteDocText& text) {
    static constexpr std::string_view kBlock = "            ";
    static constexpr std::string_view kLine = "                ";
    std::string doc(text.summary);
    doc += "\n\n";
    if (!text.notes.empty()) {
        for (const auto note : text.notes) {
            doc += kBlock;
            doc += note;
            doc += "\n";
        }
        doc += "\n";
    }
    doc += kBlock;
    doc += text.args_prefix;
    doc += "Args:\n";
    for (const auto argument : text.arguments) {
        doc += kLine;
        doc += argument;
        doc += "\n";
    }
    if (text.returns) {
        doc += "\n";
        doc += kBlock;
        doc += "Returns:\n";
        doc += kLine;
        doc += *text.returns;
        doc += "\n";
    }
    doc += kBlock;
    return doc;
}

}  // namespace vesk_server_plugins::common
