#include "vesk_server_plugins/google_mail/services/drafts.hpp"

namespace vesk_server_plugins::google_mail::services {

GoogleMailDraftsService::GoogleMailDraftsService(const google::auth::GoogleCredentials& credentials,
                                                 const GoogleMailAttachmentsService& attachment_service)
    : GoogleMailServiceBase(credentials),
      drafts_service_(resource("users/me/drafts")),
      me_(resource("users/me")),
      attachments_service_(attachment_service) {}

Json GoogleMailDraftsService::create_draft(const Json& params) const {
    return drafts_service_.post(Json::object(), filter_none_params(params));
}

Json GoogleMailDraftsService::get_draft(const Json& params) const { return drafts_service_.get(params, "{id}"); }

Json GoogleMailDraftsService::modify_draft(const std::string& id, const Json& params) const {
    return drafts_service_.put(Json{{"id", id}}, filter_none_params(params), "{id}");
}

Json GoogleMailDraftsService::list_drafts(const Json& params) const {
    return drafts_service_.get(filter_none_params(params));
}

Json GoogleMailDraftsService::send_draft(const Json& params) const {
    return drafts_service_.post(Json::object(), params, "send");
}

Json GoogleMailDraftsService::get_profile() const { return me_.get(Json::object(), "profile"); }

}  // namespace vesk_server_plugins::google_mail::services
