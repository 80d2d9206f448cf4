#include "vesk_server_plugins/github/base/item_counts.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace vesk_server_plugins::github::base {
namespace {

using vesk_core::Json;

bool counts_as_value(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value != Json(0);
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return true;
}

std::string key_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

Json count_items(const Json& items, const std::string& key) {
    struct Entry {
        std::string value;
        std::int64_t total = 0;
        std::set<std::string> repositories;
    };
    if (!items.is_array()) return Json::object();
    const bool any = std::any_of(items.begin(), items.end(),
                                 [&](const Json& item) { return item.is_object() && item.contains(key); });
    if (!any) return Json::object();
    std::vector<Entry> entries;
    const auto entry_for = [&](const std::string& value) -> Entry& {
        for (auto& entry : entries) {
            if (entry.value == value) return entry;
        }
        entries.push_back(Entry{value, 0, {}});
        return entries.back();
    };
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        const auto field = item.find(key);
        if (field == item.end() || !counts_as_value(*field)) continue;
        const Json values = field->is_array() ? *field : Json::array({*field});
        const auto repository = item.find("repository");
        for (const auto& value : values) {
            Entry& entry = entry_for(key_text(value));
            ++entry.total;
            if (repository != item.end()) entry.repositories.insert(key_text(*repository));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    Json out = Json::object();
    for (const auto& entry : entries) {
        out[entry.value] = Json{{"total_items", entry.total},
                                {"repositories", Json(std::vector<std::string>(entry.repositories.begin(),
                                                                               entry.repositories.end()))}};
    }
    return out;
}

}  // namespace vesk_server_plugins::github::base
