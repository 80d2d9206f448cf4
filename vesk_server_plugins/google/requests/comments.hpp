#pragma once
// The comment request bodies of the Google plug-ins (Docs' comment routes list and
// summarise a file's comments through Drive's comment resource).
#include <optional>
#include <string>

#include "vesk_server_plugins/google/requests/dates.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google::requests {

struct BaseCommentsRequestModel : handler::BaseRequestModel {
    std::string document_id;

    static constexpr const char* model_name = "BaseCommentsRequestModel";
    static constexpr const char* model_description = "Base request model for Google Docs comments.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&BaseCommentsRequestModel::document_id, "document_id").description("ID of the document."));
};

struct ListCommentsRequest : BaseCommentsRequestModel {
    std::optional<int> page_size;
    std::optional<std::string> page_token;
    std::optional<bool> include_deleted;
    std::optional<std::string> start_modified_time;
    std::optional<std::string> end_modified_time;

    static constexpr const char* model_name = "ListCommentsRequest";
    static constexpr const char* model_description = "List comment request model.";
    static constexpr auto fields = handler::model::fields<BaseCommentsRequestModel>(
        handler::model::field(&ListCommentsRequest::page_size, "page_size")
            .default_value(30)
            .ge(1)
            .le(100)
            .description("The maximum number of replies to return per page.            Default value is 30.         "
                         "   Minimum value is 1.            Maximum value is 100."),
        handler::model::field(&ListCommentsRequest::page_token, "page_token")
            .description("The token for continuing a previous list request on the next page.             This should "
                         "be set to the value of 'nextPageToken' from the previous response."),
        handler::model::field(&ListCommentsRequest::include_deleted, "include_deleted")
            .description("Whether to include deleted replies. Deleted replies will not include their original content."),
        handler::model::field(&ListCommentsRequest::start_modified_time, "start_modified_time")
            .description("Filter the comments after when the last time the reply was modified             (RFC 3339 "
                         "date-time) example: 2022-01-01T00:00:00Z"),
        handler::model::field(&ListCommentsRequest::end_modified_time, "end_modified_time")
            .description("Filter time end by the last time the reply was modified             (RFC 3339 date-time) "
                         "example: 2022-01-01T00:00:00Z"));

    // Runs after the members: the date rule on start_modified_time, then on
    // end_modified_time; the first bad one is reported as "Invalid date format for
    // <member>: Date must be in RFC 3339 format".
    static void validate_model(ListCommentsRequest& request);
    static void validate_dates(const ListCommentsRequest& request);
};

struct SummarizeCommentsRequest : BaseCommentsRequestModel {
    static constexpr const char* model_name = "SummarizeCommentsRequest";
    static constexpr const char* model_description = "Summarize comments request model.";
    static constexpr auto fields = handler::model::fields<BaseCommentsRequestModel>();
};

}  // namespace vesk_server_plugins::google::requests
