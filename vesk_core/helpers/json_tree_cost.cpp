#include "vesk_core/helpers/json_tree_cost.hpp"

#include <vector>

namespace vesk_core::helpers {

std::size_t json_tree_bytes(const Json& value) {
    using namespace tree_cost;
    std::size_t bytes = 0;
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        switch (node->type()) {
            case Json::value_t::string:
                bytes += string_bytes(node->get_ref<const Json::string_t&>().size());
                break;
            case Json::value_t::binary:
                bytes += binary_bytes(node->get_binary().size());
                break;
            case Json::value_t::array:
                bytes += array_bytes(node->size());
                for (const Json& element : *node) pending.push_back(&element);
                break;
            case Json::value_t::object: {
                bytes += object_bytes(node->size());
                for (const auto& [key, member] : node->items()) {
                    bytes += text_bytes(key.size());
                    pending.push_back(&member);
                }
                break;
            }
            default:
                break;
        }
    }
    return bytes;
}

}  // namespace vesk_core::helpers
