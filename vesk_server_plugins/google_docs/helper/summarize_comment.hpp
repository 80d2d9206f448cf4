#pragma once
// The comment summary of one document: comments by resolved state, those whose thread
// mentions the caller ("@" + the caller's address, exact and case-sensitive, anywhere in
// the text), and the writers by e-mail address and by display name, each counted once
// per thread in which they wrote.
//
// The file must be a Google document or a DOCX file (ValueError "Unsupported file
// type. Only Google Docs files are supported." before anything else is read). Every page
// of comments is read, 100 a page, and counted as it arrives, up to
// SUMMARY_COMMENTS_MAX_PAGES pages (100,000 threads; more is 502 naming Google Drive and
// the cap, since every distinct writer is held until the end). A writer whose author
// record shows no address counts under "Hidden" by e-mail; one without an author record
// or without a display name counts under "Hidden" in both lists, so an anonymous or
// deleted writer does not fail the whole summary.
#include <cstddef>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_docs/requests/comments.hpp"
#include "vesk_server_plugins/google_drive/services/comments.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_docs::helper {

inline constexpr int SUMMARY_COMMENTS_PAGE_SIZE = 100;
inline constexpr std::size_t SUMMARY_COMMENTS_MAX_PAGES = 1'000;
inline constexpr const char* HIDDEN_CONTRIBUTOR = "Hidden";

vesk_core::Json summarize_comment(const requests::SummarizeCommentsRequest& request,
                                  const google_drive::services::GoogleDriveCommentsService& comment_service,
                                  const google_drive::services::GoogleDriveFileService& file_service,
                                  const google::services::GoogleUserInfoService& user_info_service);

// Whether "@" + email occurs in the content; never for an absent address.
bool is_mentioned_email_inside_the_comment_content(const std::optional<std::string>& email,
                                                   const std::string& comment_content);

}  // namespace vesk_server_plugins::google_docs::helper
