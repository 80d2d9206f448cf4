#pragma once
// The Gmail users.threads collection. list and get take the whole parameter set from
// the caller ("userId" included) and drop its null members; modify fixes "me" and
// sends its body unfiltered (null members as JSON null). Refusals propagate.
#include <string>

#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailThreadsService : public GoogleMailServiceBase {
public:
    explicit GoogleMailThreadsService(const google::auth::GoogleCredentials& credentials);

    Json list_threads(const Json& params) const;
    Json thread_details(const Json& params) const;
    Json modify_thread(const std::string& thread_id, const Json& params) const;

private:
    google::oauth::GoogleApiResource threads_service_;
};

}  // namespace vesk_server_plugins::google_mail::services
