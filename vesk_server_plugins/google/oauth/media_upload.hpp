#pragma once
// Media uploads of Google APIs (Google's "Upload file data" guide), the part of the
// client layer behind a `media_body`:
//
//   multipart  one request to the API's upload base with uploadType=multipart and a
//              multipart/related body: the JSON metadata, then the media
//   resumable  a session start with uploadType=resumable, the metadata as JSON and
//              X-Upload-Content-Type / X-Upload-Content-Length; Google answers the
//              session address in Location, which then takes one PUT of the bytes
//
// The session address comes from Google's answer; the bearer token is only sent there
// when it lies on the same origin as the API's upload base, so a forged Location cannot
// carry the token elsewhere.
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/oauth/api_client.hpp"

namespace vesk_server_plugins::google::oauth {

struct MediaUpload {
    std::shared_ptr<const std::string> content;  // shared with the uploaded file, not copied
    std::string mime_type = "application/octet-stream";
    bool resumable = false;
};

// Sends `call` (its method, path and parameters; the path is taken below the upload
// base) with `metadata` (none: no metadata part, an empty object for the resumable
// start) and `media`; Google's decoded answer, the created or updated resource.
vesk_core::Json execute_media_upload(const GoogleApiClient& client, ApiCall call,
                                     const std::optional<vesk_core::Json>& metadata, const MediaUpload& media);

// The multipart/related body and its boundary, which occurs nowhere in the parts.
struct MultipartRelated {
    std::string boundary;
    std::string body;
};
MultipartRelated multipart_related(const vesk_core::Json& metadata, const MediaUpload& media);

}  // namespace vesk_server_plugins::google::oauth
