#pragma once
// One label's entry in the label statistics, as the route catalogue documents it.
#include <cstdint>
#include <string>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::google_mail::responses {

struct LabelStatsResponse {
    std::string id;
    std::string name;
    std::string type;
    std::string label_list_visibility;
    std::string message_list_visibility;
    std::int64_t messages_total = 0;
    std::int64_t messages_unread = 0;
    std::int64_t messages_read = 0;
    std::int64_t threads_total = 0;
    std::int64_t threads_unread = 0;
    std::int64_t threads_read = 0;
    std::string bg_color;
    std::string text_color;

    static constexpr const char* model_name = "LabelStatsResponse";
    static constexpr const char* model_description = "Google Mail Labels Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&LabelStatsResponse::id, "id").description("The unique identifier for the label."),
        handler::model::field(&LabelStatsResponse::name, "name").description("The display name of the label."),
        handler::model::field(&LabelStatsResponse::type, "type").description("The type of the label (e.g., system)."),
        handler::model::field(&LabelStatsResponse::label_list_visibility, "label_list_visibility")
            .default_value("")
            .description("Visibility in the label list."),
        handler::model::field(&LabelStatsResponse::message_list_visibility, "message_list_visibility")
            .default_value("")
            .description("Visibility in messages list."),
        handler::model::field(&LabelStatsResponse::messages_total, "messages_total")
            .default_value(std::int64_t{0})
            .description("Total number of messages with this label."),
        handler::model::field(&LabelStatsResponse::messages_unread, "messages_unread")
            .default_value(std::int64_t{0})
            .description("Number of unread messages with this label."),
        handler::model::field(&LabelStatsResponse::messages_read, "messages_read")
            .default_value(std::int64_t{0})
            .description("Number of read messages with this label."),
        handler::model::field(&LabelStatsResponse::threads_total, "threads_total")
            .default_value(std::int64_t{0})
            .description("Total number of threads with this label."),
        handler::model::field(&LabelStatsResponse::threads_unread, "threads_unread")
            .default_value(std::int64_t{0})
            .description("Number of unread threads with this label."),
        handler::model::field(&LabelStatsResponse::threads_read, "threads_read")
            .default_value(std::int64_t{0})
            .description("Number of read threads with this label."),
        handler::model::field(&LabelStatsResponse::bg_color, "bg_color")
            .default_value("")
            .description("Background color of the label."),
        handler::model::field(&LabelStatsResponse::text_color, "text_color")
            .default_value("")
            .description("Text color of the label."));
};

}  // namespace vesk_server_plugins::google_mail::responses
