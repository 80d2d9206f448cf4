#pragma once
// The Drive file and folder routes: search, get, create, update, copy and delete files
// and folders, the two file-type counts and the recent files, all POST.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_drive::routes {

class GoogleDriveFilesRoutes {
public:
    // Registers the eleven routes; the handlers keep `get_auth_scheme` and, for the two
    // counts, `cache`.
    GoogleDriveFilesRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                           std::shared_ptr<vesk_core::cache::CacheService> cache);

    const std::shared_ptr<vesk_core::cache::CacheService>& cache() const noexcept { return cache_; }

private:
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
};

}  // namespace vesk_server_plugins::google_drive::routes
