/*
 * Fits a search over many repositories into what the call may still spend. cut_search_fan_out
 * shortens the list to the outside requests left and words a notice, search_parameters_with_cut
 * puts that notice into the aggregation's parameters, and search_fan_out_bytes estimates the
 * memory of the tasks for the repositories that remain.
 */
#include "vesk_server_plugins/github/helper/search_fan_out.hpp"

#include <algorithm>

#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/github/tasks/search_common.hpp"

namespace vesk_server_plugins::github::helper {

namespace {

namespace cost = vesk_core::helpers::tree_cost;

// A fetch's error text, at most: the listing's error as the outbound client words it.
constexpr std::size_t kFetchErrorBytes = 1024;

}  // namespace

std::string cut_search_fan_out(std::vector<std::string>& repositories, std::size_t requests_each,
                               const std::string& listing_stopped) {
    const std::size_t listed = repositories.size();
    // At least 1, so the division below cannot be by zero.
    const std::size_t each = std::max<std::size_t>(requests_each, 1);
    const std::size_t room = vesk_core::threading::call_requests_room();
    // Rounds down, so no repository is kept that could not be fetched in full: room for 45
    // requests at 2 each gives 22, and of 30 listed the last 8 go.
    const std::size_t fetchable = room / each;
    if (listed <= fetchable && listing_stopped.empty()) return {};
    if (listed > fetchable) {
        repositories.resize(fetchable);
        repositories.shrink_to_fit();
    }
    std::string cut;
    if (!listing_stopped.empty()) {
        cut = "The listing of the organisation's repositories was stopped after " + std::to_string(listed) +
              " repositories: " + listing_stopped + " ";
    }
    cut += "Searched " + std::to_string(repositories.size()) + " of the " + std::to_string(listed) +
           " repositories listed";
    // back() needs a non-empty list, and with no room at all the list was cut to nothing.
    if (!repositories.empty()) cut += ", up to `" + repositories.back() + "`";
    if (repositories.size() < listed) {
        cut += "; the others were not searched: each needs at least " + std::to_string(each) +
               (each == 1 ? " outside request" : " outside requests") + ", and the call had " + std::to_string(room) +
               " left of those VESK_MAX_CALL_REQUESTS allows.";
    } else {
        cut += ".";
    }
    vesk_core::log::get("github.helper.search")->warn("{}", cut);
    return cut;
}

// An empty notice leaves the parameters as they are; otherwise the key goes into a copy, so the
// caller's own parameters can still serve the fetches.
vesk_core::Json search_parameters_with_cut(const vesk_core::Json& parameters, const std::string& cut) {
    if (cut.empty()) return parameters;
    vesk_core::Json out = parameters.is_object() ? parameters : vesk_core::Json::object();
    out[tasks::kSearchCutParameter] = cut;
    return out;
}

std::size_t search_fan_out_bytes(const std::vector<std::string>& repositories, const vesk_core::Json& parameters,
                                 const std::string& auth_key, const std::string& digest) {
    // Per signature: its kwargs (five members), their texts and the parameters' tree,
    // the task's name and an empty args list; held twice, as the signature and as the
    // message it becomes. Per result: the tuple, the name again, the details and an error.
    const std::size_t shared = cost::object_bytes(5) + cost::string_bytes(auth_key.size()) +
                               cost::string_bytes(digest.size()) + vesk_core::helpers::json_tree_bytes(parameters) +
                               cost::string_bytes(64) + cost::array_bytes(0);
    // Covers an empty details object and an error text at its longest; the items a fetch brings
    // back are not counted.
    const std::size_t result = cost::array_bytes(4) + cost::object_bytes(0) + cost::string_bytes(kFetchErrorBytes);
    std::size_t total = 0;
    for (const auto& repository : repositories) {
        // The name counts three times: in the signature, in its message and in the result.
        total += 2 * (shared + cost::string_bytes(repository.size())) + result + cost::string_bytes(repository.size()) +
                 cost::kElementBytes;
    }
    return total;
}

}  // namespace vesk_server_plugins::github::helper
