#include "vesk_server_plugins/common/system_mime_types.hpp"

#include <fstream>
#include <sstream>
#include <unordered_map>

namespace vesk_server_plugins::common {
namespace {

struct SystemMimeTable {
    std::unordered_map<std::string, std::string> type_of_extension;
    std::unordered_map<std::string, std::string> extension_of_type;
};

const SystemMimeTable& system_mime_table() {
    static const SystemMimeTable table = [] {
        SystemMimeTable out;
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string type;
            std::string extension;
            if (!(words >> type)) continue;
            bool first = true;
            while (words >> extension) {
                out.type_of_extension.emplace(extension, type);
                if (first) out.extension_of_type.emplace(type, "." + extension);
                first = false;
            }
        }
        return out;
    }();
    return table;
}

}  // namespace

std::optional<std::string> system_type_for_extension(std::string_view extension) {
    const auto& types = system_mime_table().type_of_extension;
    if (const auto it = types.find(std::string(extension)); it != types.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> system_preferred_extension(std::string_view mime_type) {
    const auto& extensions = system_mime_table().extension_of_type;
    if (const auto it = extensions.find(std::string(mime_type)); it != extensions.end()) return it->second;
    return std::nullopt;
}

}  // namespace vesk_server_plugins::common
