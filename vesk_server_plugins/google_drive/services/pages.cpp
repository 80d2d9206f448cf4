#include "vesk_server_plugins/google_drive/services/pages.hpp"

#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_drive::services {

using vesk_core::Json;

DrivePages::DrivePages(google::oauth::GoogleApiResource resource, Json params, std::size_t max_pages)
    : resource_(std::move(resource)), params_(std::move(params)), walk_("Google Drive", max_pages) {}

std::optional<Json> DrivePages::next() {
    if (!started_) {
        started_ = true;
        request_ = google::services::GoogleServiceBase::filter_none_params(params_);
    }
    if (!request_) return std::nullopt;
    Json answer;
    try {
        if (followed_) walk_.advance((*request_)["pageToken"].get_ref<const std::string&>());
        answer = resource_.get(*request_);
    } catch (...) {
        request_.reset();  // an error finishes the sequence
        throw;
    }
    if (!answer.is_object() || answer.empty()) {
        request_.reset();
        return std::nullopt;
    }
    const std::string* token = nullptr;
    try {
        token = vesk_core::helpers::answered_optional_text(answer, "nextPageToken", "Google Drive", "a page of a listing");
    } catch (...) {
        request_.reset();
        throw;
    }
    if (token != nullptr && !token->empty()) {
        (*request_)["pageToken"] = *token;
        followed_ = true;
    } else {
        request_.reset();
    }
    return answer;
}

}  // namespace vesk_server_plugins::google_drive::services
