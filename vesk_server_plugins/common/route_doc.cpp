#include "vesk_server_plugins/common/route_doc.hpp"

namespace vesk_server_plugins::common {

std::string route_doc(std::string_view summary, const std::vector<std::string_view>& arguments,
                      const std::vector<std::string_view>& notes, std::optional<std::string_view> returns,
                      std::string_view args_prefix) {
    static constexpr std::string_view kBlock = "            ";
    static constexpr std::string_view kLine = "                ";
    std::string doc(summary);
    doc += "\n\n";
    if (!notes.empty()) {
        for (const auto note : notes) {
            doc += kBlock;
            doc += note;
            doc += "\n";
        }
        doc += "\n";
    }
    doc += kBlock;
    doc += args_prefix;
    doc += "Args:\n";
    for (const auto argument : arguments) {
        doc += kLine;
        doc += argument;
        doc += "\n";
    }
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

}  // namespace vesk_server_plugins::common
