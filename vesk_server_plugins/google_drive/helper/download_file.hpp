#pragma once
// The work behind POST /download_file: one metadata read, then the content of exactly
// one of three branches, tested in this order:
//   export    a Workspace file ("application/vnd.google-apps." prefix) with no revision
//             named: converted to the format of `export_format` (else the type's
//             default), the name's extension replaced, the export's media type;
//   revision  `revision_id` set and not empty: that revision's bytes, the stored name,
//             "application/octet-stream" (no supportsAllDrives on this call);
//   stored    anything else: the file's bytes, its name and Drive media type.
//
// Content is not held: a revision or a stored file is handed over as Drive's open
// answer, `size` being Drive's Content-Length, and read while the route sends it. Only
// exports (Drive caps them at 10 MB) and answers without a length are held, up to
// `max_held_bytes`; beyond that the download is refused with 502.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "vesk_server_plugins/google_drive/requests/download.hpp"
#include "vesk_server_plugins/google_drive/services/download.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

// Workspace media type -> export extension when the request names none ("pdf" otherwise).
extern const std::map<std::string, std::string> GOOGLE_WORKSPACE_FILE_MIMETYPE_EXTENSION;
// Export extension -> media type asked of Drive ("application/pdf" otherwise); exact keys.
extern const std::map<std::string, std::string> EXPORT_EXTENSION_MIMETYPE;

inline constexpr std::uint64_t kDefaultMaxHeldDownloadBytes = 16u << 20;

// The bytes of a download: held whole, or Drive's answer still being read.
class DownloadContent {
public:
    using Writer = std::function<bool(std::string_view)>;

    static DownloadContent held(std::string bytes);
    static DownloadContent streamed(vesk_core::http_client::HttpStream stream);

    // Writes every byte through `write`; stops early, returning false, when `write` does
    // (the client left), which closes Drive's transfer. A transfer that fails throws
    // the HTTP client's error.
    bool write_to(const Writer& write) const;

private:
    std::shared_ptr<const std::string> bytes_;
    std::shared_ptr<vesk_core::http_client::HttpStream> stream_;
};

struct DownloadResult {
    std::string filename;
    std::string mimetype;
    DownloadContent content;
    std::uint64_t size = 0;  // the number of bytes `content` writes
};

DownloadResult download_file(const requests::DownloadFileRequest& request,
                             const services::GoogleDriveFileService& file_service,
                             const services::GoogleDriveDownloadService& download_service,
                             std::uint64_t max_held_bytes = kDefaultMaxHeldDownloadBytes);

bool is_google_workspace_file(const std::string& mime_type);
std::string get_default_export_format(const std::string& mime_type);
std::string get_export_mime_type(const std::string& export_format);
// The name with its last extension replaced: "a.b.txt" -> "a.b.<ext>", "a." -> "a.<ext>",
// ".env" -> ".<ext>", "name" -> "name.<ext>"; the extension as given.
std::string change_filename_extension(const std::string& filename, const std::string& extension);

}  // namespace vesk_server_plugins::google_drive::helper
