#pragma once
// The Drive routes container: the Google base's credential choice for connector
// "google_drive", and the file, permission and download route groups instead of the
// base's POST /userinfo.
#include "vesk_server_plugins/google/router.hpp"

namespace vesk_server_plugins::google_drive {

class GoogleDriveApiRoutes : public google::GoogleApiRoutes {
public:
    static constexpr const char* INTEGRATION_NAME = "google_drive";

    template <class... Args>
    explicit GoogleDriveApiRoutes(Args&&... args) : GoogleApiRoutes(std::forward<Args>(args)...) {
        integration_name_ = INTEGRATION_NAME;
    }

protected:
    void init_routes() override;
};

}  // namespace vesk_server_plugins::google_drive
