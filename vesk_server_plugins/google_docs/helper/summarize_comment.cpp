#include "vesk_server_plugins/google_docs/helper/summarize_comment.hpp"

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_docs/common/mimetype.hpp"

namespace vesk_server_plugins::google_docs::helper {

using vesk_core::Json;

namespace {

std::string summary_text_member(const Json& parent, const char* name) {
    if (!parent.is_object()) return {};
    const auto it = parent.find(name);
    return it != parent.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void prevent_from_accessing_not_google_docs_file(const std::string& file_id,
                                                 const google_drive::services::GoogleDriveFileService& file_service) {
    Json params = Json::object();
    params["fileId"] = file_id;
    const Json file = file_service.get_file(params);
    const auto it = file.is_object() ? file.find("mimeType") : file.end();
    if (it == file.end() || !it->is_string() ||
        !common::is_supported_docs_mime_type(it->get_ref<const std::string&>())) {
        throw vesk_core::ValueError("Unsupported file type. Only Google Docs files are supported.");
    }
}

std::optional<std::string> get_requester_email(const google::services::GoogleUserInfoService& user_info_service) {
    const Json info = user_info_service.get_user_info();
    const auto it = info.is_object() ? info.find("email") : info.end();
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Counts that keep the order in which their keys first appeared. They are 64-bit, as
// are the resolution counts: nothing bounds how many comments one page of Drive's holds.
class OrderedCounts {
public:
    void add(const std::string& key) {
        const auto [it, inserted] = index_.emplace(key, entries_.size());
        if (inserted) entries_.emplace_back(key, 0);
        ++entries_[it->second].second;
    }
    Json to_json(const char* key_name) const {
        Json list = Json::array();
        for (const auto& [key, count] : entries_) {
            Json entry = Json::object();
            entry[key_name] = key;
            entry["count"] = count;
            list.push_back(std::move(entry));
        }
        return list;
    }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::pair<std::string, std::int64_t>> entries_;
};

// The writer of a comment or reply, by address and by name.
struct Writer {
    std::string email;
    std::string name;
};

Writer writer_of(const Json& message) {
    const auto author = message.is_object() ? message.find("author") : message.end();
    if (author == message.end() || !author->is_object()) return {HIDDEN_CONTRIBUTOR, HIDDEN_CONTRIBUTOR};
    Writer writer{summary_text_member(*author, "emailAddress"), summary_text_member(*author, "displayName")};
    const auto email = author->find("emailAddress");
    if (email == author->end() || !email->is_string()) writer.email = HIDDEN_CONTRIBUTOR;
    const auto name = author->find("displayName");
    if (name == author->end() || !name->is_string()) writer.name = HIDDEN_CONTRIBUTOR;
    return writer;
}

Json resolution_counts() {
    Json counts = Json::object();
    counts["resolved"] = 0;
    counts["unresolved"] = 0;
    return counts;
}

void count_resolution(Json& counts, bool resolved) {
    auto& slot = counts[resolved ? "resolved" : "unresolved"];
    slot = slot.get<std::int64_t>() + 1;
}

}  // namespace

bool is_mentioned_email_inside_the_comment_content(const std::optional<std::string>& email,
                                                   const std::string& comment_content) {
    if (!email) return false;
    return comment_content.find("@" + *email) != std::string::npos;
}

Json summarize_comment(const requests::SummarizeCommentsRequest& request,
                       const google_drive::services::GoogleDriveCommentsService& comment_service,
                       const google_drive::services::GoogleDriveFileService& file_service,
                       const google::services::GoogleUserInfoService& user_info_service) {
    const std::string& document_id = google::oauth::caller_path_id("document_id", request.document_id);
    prevent_from_accessing_not_google_docs_file(document_id, file_service);
    const auto requester_email = get_requester_email(user_info_service);

    Json all_comments = resolution_counts();
    Json for_you_comments = resolution_counts();
    OrderedCounts by_email;
    OrderedCounts by_name;

    Json params = Json::object();
    params["fileId"] = document_id;
    params["pageSize"] = SUMMARY_COMMENTS_PAGE_SIZE;
    params["fields"] = "*";
    auto pages = comment_service.list_comments_iterate(std::move(params), SUMMARY_COMMENTS_MAX_PAGES);
    for (const auto& page : pages) {
        const auto comments = page.is_object() ? page.find("comments") : page.end();
        if (comments == page.end() || !comments->is_array()) continue;
        for (const auto& comment : *comments) {
            // Sets keep each thread's writers once; their order within one thread is
            // not part of the answer's contract.
            std::set<std::string> thread_emails;
            std::set<std::string> thread_names;
            const auto resolved_it = comment.is_object() ? comment.find("resolved") : comment.end();
            const bool resolved = resolved_it != comment.end() && resolved_it->is_boolean() && resolved_it->get<bool>();
            count_resolution(all_comments, resolved);

            bool mentioned =
                is_mentioned_email_inside_the_comment_content(requester_email, summary_text_member(comment, "content"));
            const Writer author = writer_of(comment);
            thread_emails.insert(author.email);
            thread_names.insert(author.name);

            const auto replies = comment.is_object() ? comment.find("replies") : comment.end();
            if (replies != comment.end() && replies->is_array()) {
                for (const auto& reply : *replies) {
                    const Writer writer = writer_of(reply);
                    thread_emails.insert(writer.email);
                    thread_names.insert(writer.name);
                    if (!mentioned) {
                        mentioned = is_mentioned_email_inside_the_comment_content(
                            requester_email, summary_text_member(reply, "content"));
                    }
                }
            }
            for (const auto& email : thread_emails) by_email.add(email);
            for (const auto& name : thread_names) by_name.add(name);
            if (mentioned) count_resolution(for_you_comments, resolved);
        }
    }

    Json contributors = Json::object();
    contributors["by_email"] = by_email.to_json("email");
    contributors["by_name"] = by_name.to_json("name");
    Json summary = Json::object();
    summary["all_comments"] = std::move(all_comments);
    summary["for_you_comments"] = std::move(for_you_comments);
    summary["summarized_contributors"] = std::move(contributors);
    return summary;
}

}  // namespace vesk_server_plugins::google_docs::helper
