#pragma once
// Base of the Drive v3 wrappers: the API "drive" at "v3". Each wrapper is built for one
// request (or one background job) from its credential and holds that one client.
//
// Every method takes one map of Drive's own parameter names, drops its null entries
// (false, 0, "" and empty lists stay), sends one request and returns Drive's answer
// unchanged. The JSON request body travels as the parameter "body"; the content of an
// upload, which JSON cannot hold, as the separate `media_body` argument.
#include <string_view>

#include "vesk_server_plugins/google/oauth/media_upload.hpp"
#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_drive::services {

// Content to upload with files.create or files.update: bytes, media type, resumable.
using MediaBody = google::oauth::MediaUpload;

class GoogleDriveServiceBase : public google::services::GoogleApiServiceBase<"drive", "v3"> {
protected:
    using GoogleApiServiceBase::GoogleApiServiceBase;
};

}  // namespace vesk_server_plugins::google_drive::services
