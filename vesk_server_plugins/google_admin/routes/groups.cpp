#include "vesk_server_plugins/google_admin/routes/groups.hpp"

#include <utility>
#include <vector>

#include "vesk_server_plugins/google/response/pagination.hpp"
#include "vesk_server_plugins/google_admin/helper/list_groups.hpp"
#include "vesk_server_plugins/google_admin/response/groups.hpp"
#include "vesk_server_plugins/google_admin/services/groups.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_admin::routes {
namespace {

constexpr const char* kListGroupsDoc =
    "List groups in a Google Admin SDK.\n"
    "\n"
    "            Args:\n"
    "                request: The request object.\n"
    "                http_headers: The HTTP headers.\n"
    "\n"
    "            Returns:\n"
    "                The list of groups.\n"
    "            ";

// The answer is Google's own group objects and meta; the catalogue documents them as
// the declared pair of a list of Group and the Google PaginationMeta.
using DeclaredResult = std::pair<std::vector<response::Group>, google::response::PaginationMeta>;

}  // namespace

GoogleAdminGroupsRoutes::GoogleAdminGroupsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme) {
    auto plain = handler::route(
        "list_groups", kListGroupsDoc,
        [get_auth_scheme = std::move(get_auth_scheme)](const requests::ListGroupsRequest& request,
                                                       const handler::ExposedDefaultHeaders& http_headers) {
            const auto auth_scheme = get_auth_scheme(http_headers);
            const services::GoogleAdminGroupsService groups_service(*auth_scheme);
            const auto page = helper::list_groups(request, groups_service);
            auto meta = google::response::google_list_meta(page);
            vesk_core::Json groups = vesk_core::Json::array();
            if (const auto it = page.find("groups"); page.is_object() && it != page.end()) groups = *it;
            return handler::HandlerResult::pair(std::move(groups), std::move(meta));
        },
        {"request", "http_headers"});
    router.post("/list_groups")(handler::declare_result<DeclaredResult>(plain));
}

}  // namespace vesk_server_plugins::google_admin::routes
