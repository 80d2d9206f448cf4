#pragma once
// The signed-in user's own record at the ketari service: GET /users/me.
#include "vesk_server_plugins/ketari/services/base.hpp"

namespace vesk_server_plugins::ketari::services {

class KetariUserInfoService : public KetariServiceBase {
public:
    using KetariServiceBase::KetariServiceBase;

    // The decoded answer, unchanged.
    Json get_user_info() { return make_request("GET", "/users/me"); }
};

}  // namespace vesk_server_plugins::ketari::services
