#include "vesk_server_plugins/google_mail/helper/threads.hpp"

#include "vesk_server_plugins/google_mail/helper/common.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

Json list_threads(const requests::ListThreadsRequest& request, const GoogleMailThreadsService& service) {
    return service.list_threads(Json{{"userId", "me"},
                                     {"includeSpamTrash", json_or_null(request.include_spam_trash)},
                                     {"labelIds", json_or_null(request.label_ids)},
                                     {"maxResults", json_or_null(request.max_results)},
                                     {"pageToken", json_or_null(request.page_token)},
                                     {"q", json_or_null(request.query)}});
}

Json thread_details(const requests::GetThreadDetailsRequest& request, const GoogleMailThreadsService& service) {
    const bool has_headers = request.metadata_headers && !request.metadata_headers->empty();
    Json answer = service.thread_details(
        Json{{"userId", "me"},
             {"id", required_path_id(request.thread_id, "thread_id")},
             {"format", request.format && !request.format->empty() ? *request.format : std::string("full")},
             {"metadataHeaders", has_headers ? Json(*request.metadata_headers) : Json(nullptr)}});
    if (request.decode.value_or(false) && !answer.empty()) return decode_email_body(answer);
    return answer;
}

Json modify_thread(const requests::ModifyThreadLabelsRequest& request, const GoogleMailThreadsService& service) {
    return service.modify_thread(required_path_id(request.thread_id, "thread_id"),
                                 Json{{"addLabelIds", json_or_null(request.add_labels)},
                                      {"removeLabelIds", json_or_null(request.remove_labels)}});
}

}  // namespace vesk_server_plugins::google_mail::helper
