#include "vesk_server_plugins/common/token_answer.hpp"

namespace vesk_server_plugins::common {

std::optional<std::string> usable_token(const vesk_core::Json& answer, const char* member) {
    const auto found = answer.is_object() ? answer.find(member) : answer.end();
    if (found == answer.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace vesk_server_plugins::common
