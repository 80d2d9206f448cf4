#pragma once
// The Gmail users.labels collection of the mailbox "me". Answers pass through unchanged
// and refusals propagate.
#include <string>

#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailLabelsService : public GoogleMailServiceBase {
public:
    explicit GoogleMailLabelsService(const google::auth::GoogleCredentials& credentials);

    Json list_labels() const;
    Json get_label_details(const std::string& label_id) const;
    // users.labels.create with the body without its null top-level members.
    Json create_labels(const Json& params) const;
    // users.labels.patch with the members given (null top-level members dropped): a
    // label's other settings stay as stored. Nothing left: ValueError "No valid fields
    // provided for update.", no request.
    Json modify_labels(const std::string& label_id, const Json& params) const;
    // users.labels.delete; {"status": "success", "message": "Label <id> deleted."}.
    Json delete_label(const std::string& label_id) const;

    const google::oauth::GoogleApiResource& labels_service() const noexcept { return labels_service_; }

private:
    google::oauth::GoogleApiResource labels_service_;
};

}  // namespace vesk_server_plugins::google_mail::services
