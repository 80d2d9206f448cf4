#pragma once
// A lazy sequence of the pages of a Drive listing (files.list, comments.list).
//
// Made idle: nothing is read or sent until the first next(). Then the parameters are
// filtered once and every page is asked with them, the next one with pageToken set to
// the previous answer's nextPageToken. The sequence ends at an empty answer (not handed
// out), at an answer without a nextPageToken or with an empty or null one (after handing
// it out), or at an error, which surfaces from the next() that met it. It cannot restart.
// A nextPageToken of another type is 502 "Google Drive answered a page of a listing
// without a text 'nextPageToken'.", never an end that would pass for a whole listing.
//
// The pages are bounded (vesk_core::http_client::PageWalk): a token Drive already gave,
// or a page past `max_pages`, is OutsideAnswerError (502 naming Google Drive and the
// cap) from the next() that would have asked for it; the pages before it were handed out.
#include <cstddef>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_server_plugins/google/oauth/api_client.hpp"

namespace vesk_server_plugins::google_drive::services {

class DrivePages {
public:
    DrivePages(google::oauth::GoogleApiResource resource, vesk_core::Json params,
               std::size_t max_pages = vesk_core::http_client::kDefaultMaxPages);

    // The next whole answer object, or none once the sequence has ended.
    std::optional<vesk_core::Json> next();
    // What the caller keeps of the pages, charged to the call's budget (PageWalk::keep).
    void keep(std::size_t bytes) { walk_.keep(bytes); }

    // Range-for over the pages.
    class iterator {
    public:
        iterator() = default;
        explicit iterator(DrivePages* pages) : pages_(pages) { advance(); }
        const vesk_core::Json& operator*() const { return *page_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        bool operator==(const iterator& other) const { return !page_ && !other.page_; }

    private:
        void advance() { page_ = pages_ ? pages_->next() : std::nullopt; }
        DrivePages* pages_ = nullptr;
        std::optional<vesk_core::Json> page_;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    google::oauth::GoogleApiResource resource_;
    vesk_core::Json params_;                    // as given until the first page
    std::optional<vesk_core::Json> request_;    // the parameters of the next request
    vesk_core::http_client::PageWalk walk_;
    bool started_ = false;
    bool followed_ = false;  // the next request follows a token of Drive's
};

}  // namespace vesk_server_plugins::google_drive::services
