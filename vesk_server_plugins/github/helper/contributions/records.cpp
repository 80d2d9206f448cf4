#include "vesk_server_plugins/github/helper/contributions/records.hpp"

#include <stdexcept>

#include "vesk_server_plugins/github/helper/checked_count.hpp"

namespace vesk_server_plugins::github::helper::contributions {

void ActivityContext::update_counts(const std::string& activity_type, std::int64_t count, const std::string& repo_name) {
    if (count <= 0) return;
    for (auto& [type, total] : activity_counts) {
        if (type == activity_type) {
            add_github_count(total, count, "activity counts");
            active_repos.insert(repo_name);
            return;
        }
    }
    throw std::out_of_range("Unknown activity type: " + activity_type);
}

std::int64_t ActivityContext::count_of(const std::string& activity_type) const {
    for (const auto& [type, total] : activity_counts) {
        if (type == activity_type) return total;
    }
    throw std::out_of_range("Unknown activity type: " + activity_type);
}

}  // namespace vesk_server_plugins::github::helper::contributions
