#pragma once
// One page of a document's comments (Drive comments.list, every field).
//
// Drive has no end time for comments, so end_modified_time is applied here: a comment
// whose "modifiedTime" lies after it (compared as instants, a time without zone read as
// UTC) is left out of the page. Drive's page token and meta stay as Drive gave them, so
// a page may come back shorter than asked.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/comments.hpp"
#include "vesk_server_plugins/google_drive/services/comments.hpp"

namespace vesk_server_plugins::google_docs::helper {

// {"fileId", "pageSize", "pageToken", "includeDeleted", "startModifiedTime",
// "fields": "*"}, absent ones not sent; Drive's answer with the end filter applied.
vesk_core::Json list_comment(const requests::ListCommentsRequest& request,
                             const google_drive::services::GoogleDriveCommentsService& service);

}  // namespace vesk_server_plugins::google_docs::helper
