#include "vesk_server_plugins/google_drive/routes/list_answer.hpp"

#include "vesk_server_plugins/google/response/pagination.hpp"

namespace vesk_server_plugins::google_drive::routes {

handler::HandlerResult list_answer(const vesk_core::Json& answer, const char* list_member) {
    vesk_core::Json items = vesk_core::Json::array();
    if (answer.is_object()) {
        if (const auto it = answer.find(list_member); it != answer.end() && !it->is_null()) items = *it;
    }
    return handler::HandlerResult::pair(std::move(items), google::response::google_list_meta(answer));
}

}  // namespace vesk_server_plugins::google_drive::routes
