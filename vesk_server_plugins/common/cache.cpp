#include "vesk_server_plugins/common/cache.hpp"

#include <stdexcept>

#include "vesk_core/helpers/json.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::common {

std::string serialize_cache_data(const Json& data) {
    if (data.is_string()) return data.get<std::string>();
    return utils::dumps(data);
}

Json deserialize_cache_data(std::string_view data) {
    if (!vesk_core::helpers::is_valid_utf8(data)) throw std::invalid_argument("Cache value is not valid UTF-8");
    try {
        return utils::loads(data);
    } catch (const utils::JsonTextError&) {
        return Json(std::string(data));
    }
}

}  // namespace vesk_server_plugins::common
