#include "vesk_server_plugins/google_docs/helper/list_comment.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_docs::helper {

using vesk_core::Json;

namespace {

// Whether the comment was last modified after `end`. A comment without a readable
// "modifiedTime" is kept: nothing shows it lies outside the range.
bool modified_after(const Json& comment, std::int64_t end_us) {
    if (!comment.is_object()) return false;
    const auto it = comment.find("modifiedTime");
    if (it == comment.end() || !it->is_string()) return false;
    const auto modified = handler::model::DateTime::parse_iso8601(it->get_ref<const std::string&>());
    return modified && modified->unix_micros() > end_us;
}

}  // namespace

Json list_comment(const requests::ListCommentsRequest& request,
                  const google_drive::services::GoogleDriveCommentsService& service) {
    using google_drive::helper::param;
    Json params = Json::object();
    params["fileId"] = google::oauth::caller_path_id("document_id", request.document_id);
    params["pageSize"] = param(request.page_size);
    params["pageToken"] = param(request.page_token);
    params["includeDeleted"] = param(request.include_deleted);
    params["startModifiedTime"] = param(request.start_modified_time);
    params["fields"] = "*";
    Json answer = service.list_comments(params);

    const auto end = requests::validate_date_format(request.end_modified_time);
    if (end && answer.is_object()) {
        const auto comments = answer.find("comments");
        if (comments != answer.end() && comments->is_array()) {
            const std::int64_t end_us = end->unix_micros();
            Json kept = Json::array();
            for (auto& comment : *comments) {
                if (!modified_after(comment, end_us)) kept.push_back(std::move(comment));
            }
            *comments = std::move(kept);
        }
    }
    return answer;
}

}  // namespace vesk_server_plugins::google_docs::helper
