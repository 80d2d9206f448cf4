#include "vesk_server_plugins/google/response/pagination.hpp"

namespace vesk_server_plugins::google::response {

vesk_core::Json google_list_meta(const vesk_core::Json& answer) {
    vesk_core::Json token;
    if (answer.is_object()) {
        if (const auto it = answer.find("nextPageToken"); it != answer.end()) token = *it;
    }
    const bool has_next = !token.is_null();
    return vesk_core::Json{{"has_next", has_next}, {"forwards_cursor", std::move(token)}};
}

}  // namespace vesk_server_plugins::google::response
