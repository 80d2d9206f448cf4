#include "vesk_server_plugins/google/services/base.hpp"

#include <stdexcept>

namespace vesk_server_plugins::google::services {

GoogleServiceBase::GoogleServiceBase(const auth::GoogleCredentials& credentials, std::string_view name,
                                     std::string_view version)
    : service_(std::make_shared<const oauth::GoogleApiClient>(std::string(name), std::string(version),
                                                              credentials.get_credentials())) {}

vesk_core::Json GoogleServiceBase::filter_none_params(const vesk_core::Json& params) {
    if (!params.is_object()) throw std::invalid_argument("Google API parameters must be an object");
    vesk_core::Json filtered = vesk_core::Json::object();
    for (const auto& [name, value] : params.items()) {
        if (!value.is_null()) filtered[name] = value;
    }
    return filtered;
}

oauth::GoogleApiResource GoogleServiceBase::resource(std::string path) const {
    return oauth::GoogleApiResource(service_, std::move(path));
}

}  // namespace vesk_server_plugins::google::services
