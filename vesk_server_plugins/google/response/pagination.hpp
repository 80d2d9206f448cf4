#pragma once
// The meta of Google list answers: whether another page follows and its cursor.
//
// The routes answer google_list_meta(answer) directly: "has_next" is true when the
// answer holds a non-null "nextPageToken" (an empty token counts), "forwards_cursor" is
// that token or null on the last page. The record documents that meta in the route
// catalogue.
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::google::response {

struct PaginationMeta {
    bool has_next = false;
    std::string forwards_cursor;

    static constexpr const char* model_name = "PaginationMeta";
    static constexpr const char* model_description = "Pagination metadata.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&PaginationMeta::has_next, "has_next").description("Whether there are more data to fetch"),
        handler::model::field(&PaginationMeta::forwards_cursor, "forwards_cursor")
            .description("Cursor for forward pagination"));
};

vesk_core::Json google_list_meta(const vesk_core::Json& answer);

}  // namespace vesk_server_plugins::google::response
