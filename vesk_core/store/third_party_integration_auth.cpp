/*
 * Turns a linked account record into a JSON object with one member per field, auth_string included
 * as it stands in memory, so the result carries the credential unencrypted.
 */
#include "vesk_core/store/third_party_integration_auth.hpp"

namespace vesk_core::store {

Json ThirdPartyIntegrationAuth::to_json() const {
    return Json{{"id", id},
                {"client_id", client_id},
                {"user_id", user_id},
                {"connector", connector},
                {"user_identifier", user_identifier},
                {"auth_string", auth_string},
                {"auth_scopes", auth_scopes},
                {"selected", selected},
                {"created_at", created_at},
                {"updated_at", updated_at}};
}

}  // namespace vesk_core::store
