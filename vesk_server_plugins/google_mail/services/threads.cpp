#include "vesk_server_plugins/google_mail/services/threads.hpp"

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google_mail::services {

namespace {

// The mailbox and thread ids travel in the path; a call without them cannot be made.
std::string path_id(const Json& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        throw vesk_core::ValueError(std::string("Missing required parameter \"") + name + "\"");
    }
    return it->get<std::string>();
}

}  // namespace

GoogleMailThreadsService::GoogleMailThreadsService(const google::auth::GoogleCredentials& credentials)
    : GoogleMailServiceBase(credentials), threads_service_(resource("users")) {}

Json GoogleMailThreadsService::list_threads(const Json& params) const {
    Json query = filter_none_params(params);
    path_id(query, "userId");
    return threads_service_.get(query, "{userId}/threads");
}

Json GoogleMailThreadsService::thread_details(const Json& params) const {
    Json query = filter_none_params(params);
    path_id(query, "userId");
    path_id(query, "id");
    return threads_service_.get(query, "{userId}/threads/{id}");
}

Json GoogleMailThreadsService::modify_thread(const std::string& thread_id, const Json& params) const {
    return threads_service_.post(Json{{"userId", "me"}, {"id", thread_id}}, params, "{userId}/threads/{id}/modify");
}

}  // namespace vesk_server_plugins::google_mail::services
