#pragma once
// POST /download_file: a file's content, a revision's or a Workspace file's export, as
// an attachment (no envelope, no MCP tool). The bytes pass from Drive to the caller as
// they arrive, under Drive's length; an empty file answers an empty chunked body.
//
// GOOGLE_DRIVE_MAX_EXPORT_BYTES (default 16 MiB): the most an export, or content Drive
// sends without a length, may hold in memory; larger is answered 502.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_drive::routes {

inline constexpr const char* kMaxExportBytesKey = "GOOGLE_DRIVE_MAX_EXPORT_BYTES";

// The limit the route keeps: GOOGLE_DRIVE_MAX_EXPORT_BYTES of `config`, the default without one.
std::uint64_t download_max_export_bytes(const std::shared_ptr<const vesk_core::ConfigService>& config);

class GoogleDriveDownloadRoutes {
public:
    // Registers the route; the handler keeps `get_auth_scheme` and the limit read from
    // `config` (the default without one), this object nothing.
    GoogleDriveDownloadRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                              const std::shared_ptr<const vesk_core::ConfigService>& config = nullptr);

    // The answer's headers and status: the attachment disposition (the plain quoted form
    // for a name that needs nothing) and, unless the size is 0, Content-Length.
    static std::pair<std::map<std::string, std::string>, int> prepare_download_response_metadata(
        const std::string& file_name, std::uint64_t file_size);
};

}  // namespace vesk_server_plugins::google_drive::routes
