#pragma once
// The Gmail v1 part of the fake Google server, under /gmail/v1/users/{userId}/ (the
// Gmail API reference, the shapes of @googleapis/gmail): the profile; messages send,
// list, get (full, raw, metadata, minimal), modify, delete, trash, untrash and their
// attachments; drafts create, get, update, list, send; labels list, get, create,
// patch, update, delete with counts; threads list, get, modify; the vacation settings.
//
// One mailbox per account (the account behind the bearer token; userId "me" or its
// address). Raw messages that arrive are parsed into Gmail's payload tree
// (gmail_mime.hpp). Errors answer Google's JSON: 404 "Requested entity was not found.",
// 400 "Invalid JSON payload received. Unknown name \"...\"..." for a body member the
// resource lacks, 401 for a missing or expired token. DELETE answers 204.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

class FakeGmailStore {
public:
    explicit FakeGmailStore(std::function<std::optional<std::string>(const std::string&)> caller_of);

    void install(httplib::Server& server);

    // A message already in the mailbox of `email` (raw RFC 5322 bytes); its id. Without
    // a thread id it starts a thread of its own.
    std::string add_message(const std::string& email, const std::string& raw, std::vector<std::string> label_ids,
                            std::optional<std::string> thread_id = std::nullopt);
    // The message resource in format "full" (none when absent), and its raw bytes.
    std::optional<vesk_core::Json> message(const std::string& email, const std::string& id) const;
    std::optional<std::string> raw_message(const std::string& email, const std::string& id) const;
    std::vector<std::string> message_ids(const std::string& email) const;
    // Draft ids, and the id of the message a draft holds.
    std::vector<std::string> draft_ids(const std::string& email) const;
    std::optional<std::string> draft_message_id(const std::string& email, const std::string& draft_id) const;
    // A user label; its id.
    std::string add_label(const std::string& email, vesk_core::Json label);
    std::optional<vesk_core::Json> label(const std::string& email, const std::string& id) const;
    vesk_core::Json vacation(const std::string& email) const;
    // The next request whose path ends with `path_suffix` is answered with this error.
    void fail_next(const std::string& path_suffix, int status, const std::string& message);
    // The next request whose path ends with `path_suffix` is answered 200 with this body,
    // whatever it asks (an answer Gmail's reference does not allow).
    void answer_next(const std::string& path_suffix, vesk_core::Json body);
    // The next request whose path ends with `path_suffix` is answered `status` without a
    // body, whatever it asks.
    void answer_next_without_content(const std::string& path_suffix, int status = 204);

private:
    struct Message {
        std::string id;
        std::string thread_id;
        std::string raw;
        std::set<std::string> labels;
        vesk_core::Json payload;
        std::string snippet;
        std::map<std::string, std::string> attachments;
        std::int64_t internal_date = 0;
        std::uint64_t history_id = 0;
    };
    struct Mailbox {
        std::string email;
        std::map<std::string, Message> messages;
        std::vector<std::string> order;  // message ids, newest last
        std::map<std::string, std::string> drafts;  // draft id -> message id
        std::vector<std::string> draft_order;
        std::map<std::string, vesk_core::Json> labels;
        std::vector<std::string> label_order;
        vesk_core::Json vacation;
    };

    Mailbox& mailbox_locked(const std::string& email);
    const Mailbox* find_mailbox_locked(const std::string& email) const;
    std::string next_id(const char* prefix);
    Message& store_message_locked(Mailbox& box, const std::string& raw, std::set<std::string> labels,
                                  const std::optional<std::string>& thread_id);
    vesk_core::Json message_json_locked(const Message& message, const std::string& format,
                                        const std::vector<std::string>& metadata_headers) const;
    vesk_core::Json label_json_locked(const Mailbox& box, const vesk_core::Json& label, bool with_counts) const;

    std::function<std::optional<std::string>(const std::string&)> caller_of_;
    mutable std::mutex mutex_;
    std::uint64_t counter_ = 0;
    std::map<std::string, Mailbox> mailboxes_;
    std::vector<std::pair<std::string, std::pair<int, std::string>>> failures_;
    std::vector<std::pair<std::string, vesk_core::Json>> answers_;
    std::vector<std::pair<std::string, int>> empty_answers_;
};

}  // namespace vesk_test
