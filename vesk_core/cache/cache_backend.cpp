#include "vesk_core/cache/cache_backend.hpp"

namespace vesk_core::cache {

Json merge_unique(const std::optional<std::string>& stored, const std::vector<std::string>& values) {
    Json merged = Json::array();
    if (stored && !stored->empty()) {
        Json parsed = Json::parse(*stored, nullptr, false);
        if (parsed.is_array()) {
            merged = std::move(parsed);
        } else {
            merged.push_back(*stored);
        }
    }
    for (const auto& value : values) {
        bool present = false;
        for (const auto& item : merged) {
            if (item.is_string() && item.get_ref<const std::string&>() == value) {
                present = true;
                break;
            }
        }
        if (!present) merged.push_back(value);
    }
    return merged;
}

}  // namespace vesk_core::cache
