#include "vesk_server_plugins/google/utils/json_members.hpp"

#include <stdexcept>

#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::google::utils {

using vesk_core::Json;

Json parse_json_object(std::string_view text, std::string_view what) {
    Json object;
    try {
        object = vesk_server_plugins::utils::loads(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(std::string(what) + " is not JSON");
    }
    if (!object.is_object()) throw std::invalid_argument(std::string(what) + " is not a JSON object");
    return object;
}

std::optional<std::string> required_nullable_text(const Json& object, const char* name, std::string_view what) {
    const auto it = object.find(name);
    if (it == object.end()) throw std::invalid_argument(std::string(what) + " has no member '" + name + "'");
    if (it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string(what) + " member '" + name + "' is not text");
    return it->get<std::string>();
}

}  // namespace vesk_server_plugins::google::utils
