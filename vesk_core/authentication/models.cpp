#include "vesk_core/authentication/client_model.hpp"
#include "vesk_core/authentication/user_model.hpp"

namespace vesk_core::authentication {

Json ClientModel::to_json() const {
    return Json{{"id", id}, {"name", name}, {"can_get_integrations", can_get_integrations}, {"created_at", created_at}};
}

Json UserModel::to_json() const { return Json{{"id", id}, {"identifier", identifier}, {"created_at", created_at}}; }

}  // namespace vesk_core::authentication
