#pragma once
// Base of the Docs API wrappers: the API "docs" at "v1".
#include <string_view>

#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_docs::services {

class GoogleDocsServiceBase : public google::services::GoogleServiceBase {
public:
    static constexpr std::string_view name = "docs";
    static constexpr std::string_view version = "v1";

protected:
    explicit GoogleDocsServiceBase(const google::auth::GoogleCredentials& credentials)
        : GoogleServiceBase(credentials, name, version) {}
};

}  // namespace vesk_server_plugins::google_docs::services
