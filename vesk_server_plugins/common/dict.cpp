#include "vesk_server_plugins/common/dict.hpp"

#include <stdexcept>
#include <string>

namespace vesk_server_plugins::common {

Json combine_dict_recursive(const Json& first, const Json& second) {
    if (!first.is_object() || !second.is_object()) {
        throw std::invalid_argument(std::string("combine_dict_recursive needs two objects, got ") +
                                    first.type_name() + " and " + second.type_name());
    }
    Json result = first;
    for (auto it = second.begin(); it != second.end(); ++it) {
        auto found = result.find(it.key());
        if (found == result.end()) {
            result[it.key()] = it.value();
        } else if (found->is_object() && it->is_object()) {
            *found = combine_dict_recursive(*found, *it);
        }
    }
    return result;
}

}  // namespace vesk_server_plugins::common
