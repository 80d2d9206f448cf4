#include "vesk_server_plugins/google_mail/helper/threads.hpp"

#include "vesk_server_plugins/google_mail/helper/common.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

namespace {

Json thread_value(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json list_threads(const requests::ListThreadsRequest& request, const GoogleMailThreadsService& service) {
    return service.list_threads(Json{{"userId", "me"},
                                     {"includeSpamTrash", thread_value(request.include_spam_trash)},
                                     {"labelIds", thread_value(request.label_ids)},
                                     {"maxResults", thread_value(request.max_results)},
                                     {"pageToken", thread_value(request.page_token)},
                                     {"q", thread_value(request.query)}});
}

Json thread_details(const requests::GetThreadDetailsRequest& request, const GoogleMailThreadsService& service) {
    const bool has_headers = request.metadata_headers && !request.metadata_headers->empty();
    Json answer = service.thread_details(
        Json{{"userId", "me"},
             {"id", required_id(request.thread_id, "thread_id")},
             {"format", request.format && !request.format->empty() ? *request.format : std::string("full")},
             {"metadataHeaders", has_headers ? Json(*request.metadata_headers) : Json(nullptr)}});
    if (request.decode.value_or(false) && !answer.empty()) return decode_email_body(answer);
    return answer;
}

Json modify_thread(const requests::ModifyThreadLabelsRequest& request, const GoogleMailThreadsService& service) {
    return service.modify_thread(required_id(request.thread_id, "thread_id"),
                                 Json{{"addLabelIds", thread_value(request.add_labels)},
                                      {"removeLabelIds", thread_value(request.remove_labels)}});
}

}  // namespace vesk_server_plugins::google_mail::helper
