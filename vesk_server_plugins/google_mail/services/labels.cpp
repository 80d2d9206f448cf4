#include "vesk_server_plugins/google_mail/services/labels.hpp"

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google_mail::services {

GoogleMailLabelsService::GoogleMailLabelsService(const google::auth::GoogleCredentials& credentials)
    : GoogleMailServiceBase(credentials), labels_service_(resource("users/me/labels")) {}

Json GoogleMailLabelsService::list_labels() const { return labels_service_.get(Json::object()); }

Json GoogleMailLabelsService::get_label_details(const std::string& label_id) const {
    return labels_service_.get(Json{{"id", label_id}}, "{id}");
}

Json GoogleMailLabelsService::create_labels(const Json& params) const {
    return labels_service_.post(Json::object(), filter_none_params(params));
}

Json GoogleMailLabelsService::modify_labels(const std::string& label_id, const Json& params) const {
    const Json body = filter_none_params(params);
    if (body.empty()) throw vesk_core::ValueError("No valid fields provided for update.");
    return labels_service_.patch(Json{{"id", label_id}}, body, "{id}");
}

Json GoogleMailLabelsService::delete_label(const std::string& label_id) const {
    labels_service_.del(Json{{"id", label_id}}, "{id}");
    return Json{{"status", "success"}, {"message", "Label " + label_id + " deleted."}};
}

}  // namespace vesk_server_plugins::google_mail::services
