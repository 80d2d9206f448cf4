#include "vesk_server_plugins/ketari/routes/user.hpp"

#include <utility>

#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/ketari/response/user.hpp"
#include "vesk_server_plugins/ketari/services/user.hpp"

namespace vesk_server_plugins::ketari::routes {
namespace {

constexpr const char* kKetariUserInfoDoc =
    "Get user information from Ketari.\n"
    "\n"
    "        Args:\n"
    "            http_headers: The HTTP headers object.\n"
    "\n"
    "        Returns:\n"
    "            UserInfo: User information from Ketari API\n"
    "        ";

// The service's record as UserInfo. A record that does not fit is the service's fault,
// not the caller's: 502 with the fields that failed, instead of the request's 422.
response::UserInfo user_info_of(const vesk_core::Json& record) {
    try {
        return handler::model::parse<response::UserInfo>(record, vesk_core::Json::array({"users", "me"}));
    } catch (const vesk_core::RequestValidationError& error) {
        std::string fields;
        for (const auto& item : error.errors()) {
            if (!fields.empty()) fields += "; ";
            fields += item.value("loc", vesk_core::Json::array()).dump() + " " + item.value("msg", std::string());
        }
        // The messages may name members of the record: cut like any text from outside.
        throw services::KetariRequestError("The ketari user record does not fit UserInfo: " +
                                           vesk_core::redaction::relayed_outside_text(fields));
    }
}

}  // namespace

KetariUserRoutes::KetariUserRoutes(
    handler::Router& router, GetAuthScheme get_auth_scheme, std::shared_ptr<const vesk_core::ConfigService> config,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<const common::SingleRefresh> single_refresh) {
    router.post("/userinfo")(handler::route(
        "userinfo", kKetariUserInfoDoc,
        [get_auth_scheme = std::move(get_auth_scheme), config = std::move(config),
         store = std::move(third_party_integration_service),
         single_refresh = std::move(single_refresh)](const handler::ExposedDefaultHeaders& http_headers) -> response::UserInfo {
            services::KetariUserInfoService service(get_auth_scheme(http_headers), config, store, single_refresh);
            return user_info_of(service.get_user_info());
        },
        {"http_headers"}));
}

}  // namespace vesk_server_plugins::ketari::routes
