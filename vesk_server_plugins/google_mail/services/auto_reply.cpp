#include "vesk_server_plugins/google_mail/services/auto_reply.hpp"

namespace vesk_server_plugins::google_mail::services {

GoogleMailAutoReplyService::GoogleMailAutoReplyService(const google::auth::GoogleCredentials& credentials)
    : GoogleMailServiceBase(credentials), auto_reply_service_(resource("users/me/settings")) {}

Json GoogleMailAutoReplyService::get_auto_reply() const { return auto_reply_service_.get(Json::object(), "vacation"); }

Json GoogleMailAutoReplyService::set_auto_reply(const Json& params) const {
    return auto_reply_service_.put(Json::object(), filter_none_params(params), "vacation");
}

}  // namespace vesk_server_plugins::google_mail::services
