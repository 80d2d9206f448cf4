/*
 * Emulates the Gmail REST API over in-memory mailboxes, one per caller email. install registers
 * the HTTP routes, each wrapped by serve, which authorises the caller, takes the mutex, plays back
 * any queued failure or canned answer, and only then runs the real handler. Handlers refuse a
 * request by throwing GmailRefusal, which serve turns into an error response. Tests reach the same
 * state through the public methods, which take the mutex themselves, while methods ending in
 * _locked expect it to be held already. One counter feeds the message, attachment, draft, label
 * and history numbers.
 */
#include "fakes/gmail_store.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "fakes/gmail_mime.hpp"
#include "vesk_core/crypto/encoding.hpp"

namespace vesk_test {

namespace {

using vesk_core::Json;

constexpr const char* kNotFound = "Requested entity was not found.";

// The size check comes first because the subtraction would wrap around for a path shorter than the
// suffix.
bool path_ends_with(const std::string& path, const std::string& suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void gmail_answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=UTF-8");
}

// Builds both error names from the status alone. For example 503 gives "INTERNAL" and
// "backendError", while 400 matches no earlier case and gives "INVALID_ARGUMENT" and
// "invalidArgument".
void gmail_error(httplib::Response& res, int status, const std::string& message) {
    const char* status_name = status == 404   ? "NOT_FOUND"
                              : status == 401 ? "UNAUTHENTICATED"
                              : status == 403 ? "PERMISSION_DENIED"
                              : status == 409 ? "ALREADY_EXISTS"
                              : status >= 500 ? "INTERNAL"
                                              : "INVALID_ARGUMENT";
    const char* reason = status == 404   ? "notFound"
                         : status == 401 ? "authError"
                         : status == 403 ? "forbidden"
                         : status == 409 ? "duplicate"
                         : status >= 500 ? "backendError"
                                         : "invalidArgument";
    gmail_answer(res, status,
                 Json{{"error",
                       {{"code", status},
                        {"message", message},
                        {"errors", Json::array({{{"message", message}, {"domain", "global"}, {"reason", reason}}})},
                        {"status", status_name}}}});
}

// A request the store refuses, with Gmail's status and text.
struct GmailRefusal {
    int status;
    std::string message;
};

// Being noreturn, it can end a branch of a function that returns a value, as in gmail_body,
// without a dummy return after it.
[[noreturn]] void gmail_refuse(int status, std::string message) { throw GmailRefusal{status, std::move(message)}; }

// An empty body counts as an empty object, so a POST without content reaches the handler's own
// checks instead of failing as bad JSON.
Json gmail_body(const httplib::Request& req) {
    if (req.body.empty()) return Json::object();
    try {
        Json body = Json::parse(req.body);
        // This throw passes the catch below untouched, because GmailRefusal does not derive from
        // Json::exception.
        if (!body.is_object()) gmail_refuse(400, "Invalid JSON payload received. Expected an object.");
        return body;
    } catch (const Json::exception&) {
        gmail_refuse(400, "Invalid JSON payload received. Unexpected token.");
    }
}

// Gmail's answer to a member the resource does not have.
void gmail_only_members(const Json& body, std::initializer_list<const char*> allowed) {
    // Stops at the first name outside the allowed list, so the error text names one member even
    // when several are unknown.
    for (const auto& [name, value] : body.items()) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; })) {
            gmail_refuse(400, "Invalid JSON payload received. Unknown name \"" + name + "\": Cannot find field.");
        }
    }
}

// Collects a repeated query parameter in order: labelIds=A&labelIds=B gives both values, and an
// absent parameter gives an empty list.
std::vector<std::string> gmail_param_values(const httplib::Request& req, const char* name) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < req.get_param_value_count(name); ++i) out.push_back(req.get_param_value(name, i));
    return out;
}

// Only the exact text "true" counts; "1" or "True" reads as false.
bool gmail_param_true(const httplib::Request& req, const char* name) {
    return req.has_param(name) && req.get_param_value(name) == "true";
}

// Without maxResults the fallback applies unchanged. Zero and negative values are refused, and
// large ones are cut to 500, so 600 yields 500 instead of an error.
std::size_t gmail_page_size(const httplib::Request& req, std::size_t fallback) {
    if (!req.has_param("maxResults")) return fallback;
    try {
        const long value = std::stol(req.get_param_value("maxResults"));
        if (value < 1) gmail_refuse(400, "Invalid maxResults");
        // std::stol reports both non-numeric and out-of-range text through subclasses of
        // std::logic_error, so the one catch below covers both; the refusal above is not one and
        // passes through.
        return std::min<std::size_t>(static_cast<std::size_t>(value), 500);
    } catch (const std::logic_error&) {
        gmail_refuse(400, "Invalid value for maxResults");
    }
}

// Reads back the tokens the list handlers hand out: "page-100" means start at index 100 of the
// matches. A missing or empty token starts at 0.
std::size_t gmail_page_offset(const httplib::Request& req) {
    if (!req.has_param("pageToken") || req.get_param_value("pageToken").empty()) return 0;
    const std::string token = req.get_param_value("pageToken");
    try {
        // The local throw sends a wrong prefix down the same path as a number std::stoul cannot
        // read, so both end in the same 400.
        if (token.rfind("page-", 0) != 0) throw std::invalid_argument("token");
        return std::stoul(token.substr(5));
    } catch (const std::logic_error&) {
        gmail_refuse(400, "Invalid pageToken");
    }
}

std::string gmail_lower(std::string text) {
    // std::tolower has undefined behaviour for negative values, which a plain char can hold for
    // non-ASCII bytes; hence the cast to unsigned char first.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Compares names without regard to case and returns the first match, so a repeated header yields
// its earliest value. A missing header and an empty one look the same to callers.
std::string gmail_header(const Json& payload, const std::string& name) {
    for (const auto& header : payload.value("headers", Json::array())) {
        if (gmail_lower(header.value("name", "")) == gmail_lower(name)) return header.value("value", "");
    }
    return {};
}

std::int64_t gmail_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The order here is also the order in which a new mailbox lists these labels, since mailbox_locked
// copies it into label_order.
const std::vector<std::string>& gmail_system_labels() {
    static const std::vector<std::string> labels{"INBOX", "SENT", "DRAFT", "TRASH", "SPAM", "UNREAD", "STARRED", "IMPORTANT"};
    return labels;
}

}  // namespace

FakeGmailStore::FakeGmailStore(std::function<std::optional<std::string>(const std::string&)> caller_of)
    : caller_of_(std::move(caller_of)) {}

// Formats a base plus the counter as 12 hex digits after the prefix. With the counter stepping to
// 1 and prefix "ANGjdJ" the result is "ANGjdJ18c000000001". The buffer holds 31 characters, which
// bounds the prefix length; snprintf would cut off anything longer.
std::string FakeGmailStore::next_id(const char* prefix) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%012llx", prefix, static_cast<unsigned long long>(0x18c000000000ULL + ++counter_));
    return buffer;
}

// Finds or creates the mailbox. try_emplace leaves an existing one alone, so the system labels and
// vacation defaults are set up only on first use.
FakeGmailStore::Mailbox& FakeGmailStore::mailbox_locked(const std::string& email) {
    auto [it, created] = mailboxes_.try_emplace(email);
    if (created) {
        it->second.email = email;
        for (const auto& id : gmail_system_labels()) {
            it->second.labels[id] = Json{{"id", id}, {"name", id}, {"type", "system"}};
            // labels and label_order must gain and lose ids together, because the label list looks
            // up each ordered id with at().
            it->second.label_order.push_back(id);
        }
        it->second.vacation = Json{{"enableAutoReply", false},
                                   {"responseBodyPlainText", ""},
                                   {"restrictToContacts", false},
                                   {"restrictToDomain", false}};
    }
    return it->second;
}

// Unlike mailbox_locked this never creates anything, so the const query methods can ask about an
// unknown address without leaving a mailbox behind.
const FakeGmailStore::Mailbox* FakeGmailStore::find_mailbox_locked(const std::string& email) const {
    const auto it = mailboxes_.find(email);
    return it == mailboxes_.end() ? nullptr : &it->second;
}

// Parses the raw bytes, assigns ids and files the message as the newest in the box. The returned
// reference points into box.messages, so it must not be used after that entry is erased. The
// caller must hold the mutex.
FakeGmailStore::Message& FakeGmailStore::store_message_locked(Mailbox& box, const std::string& raw,
                                                              std::set<std::string> labels,
                                                              const std::optional<std::string>& thread_id) {
    Message message;
    message.id = next_id("");
    // Without a given thread the message starts its own, whose id equals the message id.
    message.thread_id = thread_id.value_or(message.id);
    message.raw = raw;
    message.labels = std::move(labels);
    ParsedMail parsed;
    try {
        // Attachment ids draw on the same counter as message ids, so they cannot repeat within
        // this store.
        parsed = parse_mail(raw, [this] { return next_id("ANGjdJ"); });
    } catch (const std::invalid_argument&) {
        // Nothing has been added to the box at this point, so an unreadable message leaves the
        // order and the message map as they were.
        gmail_refuse(400, "Invalid raw message.");
    }
    message.payload = std::move(parsed.payload);
    message.attachments = std::move(parsed.attachments);
    message.snippet = parsed.snippet;
    message.internal_date = gmail_now_ms();
    // The counter only grows, so a message stored later has a higher history id than one stored
    // before it.
    message.history_id = ++counter_;
    // The id is copied out because message is moved from in the return statement, where the id is
    // still needed as the key.
    const std::string id = message.id;
    box.order.push_back(id);
    return box.messages[id] = std::move(message);
}

// Renders one message in the requested format. Ids, labels, size, history and date are common to
// the accepted formats; the branches decide about raw bytes, payload and snippet. An unknown
// format is refused.
Json FakeGmailStore::message_json_locked(const Message& message, const std::string& format,
                                         const std::vector<std::string>& metadata_headers) const {
    Json labels = Json::array();
    for (const auto& label : message.labels) labels.push_back(label);
    Json out{{"id", message.id}, {"threadId", message.thread_id}, {"labelIds", labels}};
    // The empty branch is deliberate in effect: it accepts "minimal" without adding anything,
    // where falling through would reach the refusal.
    if (format == "minimal") {
    } else if (format == "raw") {
        out["raw"] = vesk_core::crypto::base64url_encode_padded(message.raw);
    } else if (format == "metadata") {
        Json headers = Json::array();
        for (const auto& header : message.payload.value("headers", Json::array())) {
            const auto name = gmail_lower(header.value("name", ""));
            // An empty filter keeps the whole header list. Otherwise a header stays if its name
            // matches a requested one in any case, so "subject" selects "Subject".
            if (metadata_headers.empty() || std::any_of(metadata_headers.begin(), metadata_headers.end(),
                                                        [&](const std::string& h) { return gmail_lower(h) == name; })) {
                headers.push_back(header);
            }
        }
        out["payload"] = Json{{"partId", ""}, {"mimeType", message.payload.value("mimeType", "")}, {"headers", headers}};
    } else if (format == "full") {
        out["snippet"] = message.snippet;
        out["payload"] = message.payload;
    } else {
        gmail_refuse(400, "Invalid value at 'format' (type.googleapis.com/google.apps.gmail.v1.GetMessageRequest.Format), \"" +
                        format + "\"");
    }
    // The full branch has already set the snippet and minimal goes without one, which leaves raw
    // and metadata to receive it here.
    if (format != "full" && format != "minimal") out["snippet"] = message.snippet;
    out["sizeEstimate"] = message.raw.size();
    // Both 64-bit values go out as JSON text rather than numbers, so clients should parse them
    // from strings.
    out["historyId"] = std::to_string(message.history_id);
    out["internalDate"] = std::to_string(message.internal_date);
    return out;
}

// Counts are computed from the messages on each call instead of being stored, so they cannot drift
// when labels change. The cost is a pass over the whole mailbox.
Json FakeGmailStore::label_json_locked(const Mailbox& box, const Json& label, bool with_counts) const {
    Json out = label;
    if (!with_counts) return out;
    const std::string id = label.at("id").get<std::string>();
    std::int64_t total = 0, unread = 0;
    // Sets collapse messages of one thread. With three labelled messages in two threads, one of
    // them unread, the result is 3 messages, 1 unread, 2 threads and 1 unread thread.
    std::set<std::string> threads, unread_threads;
    for (const auto& [message_id, message] : box.messages) {
        if (!message.labels.count(id)) continue;
        ++total;
        threads.insert(message.thread_id);
        if (message.labels.count("UNREAD")) {
            ++unread;
            unread_threads.insert(message.thread_id);
        }
    }
    out["messagesTotal"] = total;
    out["messagesUnread"] = unread;
    out["threadsTotal"] = threads.size();
    out["threadsUnread"] = unread_threads.size();
    return out;
}

// Lets a test place a message directly, creating the mailbox if needed. Label ids are taken as
// given, without the check against known labels that the modify routes make.
std::string FakeGmailStore::add_message(const std::string& email, const std::string& raw,
                                        std::vector<std::string> label_ids, std::optional<std::string> thread_id) {
    std::lock_guard lock(mutex_);
    auto& box = mailbox_locked(email);
    return store_message_locked(box, raw, {label_ids.begin(), label_ids.end()}, thread_id).id;
}

// Gives the same JSON as a GET with format "full". Both an unknown mailbox and an unknown id yield
// nullopt.
std::optional<Json> FakeGmailStore::message(const std::string& email, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    if (!box || !box->messages.count(id)) return std::nullopt;
    return message_json_locked(box->messages.at(id), "full", {});
}

std::optional<std::string> FakeGmailStore::raw_message(const std::string& email, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    if (!box || !box->messages.count(id)) return std::nullopt;
    return box->messages.at(id).raw;
}

// Returns a copy, oldest first, which stays valid after the lock is released.
std::vector<std::string> FakeGmailStore::message_ids(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    return box ? box->order : std::vector<std::string>{};
}

std::vector<std::string> FakeGmailStore::draft_ids(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    return box ? box->draft_order : std::vector<std::string>{};
}

// The link from draft to message changes when a draft is updated, so callers should ask again
// after a PUT rather than keep the id.
std::optional<std::string> FakeGmailStore::draft_message_id(const std::string& email, const std::string& draft_id) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    if (!box || !box->drafts.count(draft_id)) return std::nullopt;
    return box->drafts.at(draft_id);
}

// Overwrites any id in the given label with a fresh one, but keeps a given type, so a test can add
// a label of type "system". The name and duplicate checks of the HTTP route do not run here.
std::string FakeGmailStore::add_label(const std::string& email, Json label) {
    std::lock_guard lock(mutex_);
    auto& box = mailbox_locked(email);
    const std::string id = "Label_" + std::to_string(++counter_);
    label["id"] = id;
    if (!label.contains("type")) label["type"] = "user";
    box.labels[id] = label;
    box.label_order.push_back(id);
    return id;
}

// Includes the message and thread counts, as the single-label route does.
std::optional<Json> FakeGmailStore::label(const std::string& email, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    if (!box || !box->labels.count(id)) return std::nullopt;
    return label_json_locked(*box, box->labels.at(id), true);
}

// Returns the settings as stored: times keep the JSON type they were sent with, unlike the HTTP
// answer, which turns numbers into text.
Json FakeGmailStore::vacation(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto* box = find_mailbox_locked(email);
    return box ? box->vacation : Json::object();
}

// Queues a one-time error. The suffix is matched against the path alone, not the HTTP method, so
// "/drafts" is used up by whichever of GET or POST arrives first.
void FakeGmailStore::fail_next(const std::string& path_suffix, int status, const std::string& message) {
    std::lock_guard lock(mutex_);
    failures_.push_back({path_suffix, {status, message}});
}

// Queues a one-time JSON answer with status 200. The real handler is skipped for that request, so
// the stored state does not change.
void FakeGmailStore::answer_next(const std::string& path_suffix, Json body) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(path_suffix, std::move(body));
}

// Queues a one-time response that has a status but no body. It is consulted after the queued
// failures and before the queued JSON answers.
void FakeGmailStore::answer_next_without_content(const std::string& path_suffix, int status) {
    std::lock_guard lock(mutex_);
    empty_answers_.emplace_back(path_suffix, status);
}

// The registered handlers keep a pointer to this store, so it must outlive the server's use of
// them. The helper lambdas below are locals, which is why handlers capture them by copy: requests
// arrive after install has returned.
void FakeGmailStore::install(httplib::Server& server) {
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, Mailbox&)>;
    // Authorises the caller, checks the mailbox and answers the refusals a handler raises.
    const auto serve = [this](Handler handler) {
        // Wraps a handler so that the checks run in a fixed order: credentials, mailbox owner,
        // queued responses, then the handler. Requests rejected with 401 or 403 return early and
        // do not use up a queued response.
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            const auto email = caller_of_(req.get_header_value("Authorization"));
            if (!email) {
                return gmail_error(res, 401,
                                   "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                                   "login cookie or other valid authentication credential.");
            }
            const std::string user = req.matches[1];
            // The path may say "me" or the caller's own address. The comparison is exact, so the
            // same address in other letter case is refused.
            if (user != "me" && user != *email) return gmail_error(res, 403, "Delegation denied for " + *email);
            // Held until the response is filled in, so each request sees and changes the state as
            // one step. Handlers must therefore call the _locked methods, since the public ones
            // take this mutex again.
            std::lock_guard lock(mutex_);
            for (auto it = failures_.begin(); it != failures_.end(); ++it) {
                if (path_ends_with(req.path, it->first)) {
                    // Copied before the erase, which destroys the element. The loop returns
                    // straight afterwards, so the invalidated iterator is not used again. Entries
                    // are tried in the order they were queued.
                    const auto failure = it->second;
                    failures_.erase(it);
                    return gmail_error(res, failure.first, failure.second);
                }
            }
            for (auto it = empty_answers_.begin(); it != empty_answers_.end(); ++it) {
                if (path_ends_with(req.path, it->first)) {
                    res.status = it->second;
                    empty_answers_.erase(it);
                    return;
                }
            }
            for (auto it = answers_.begin(); it != answers_.end(); ++it) {
                if (path_ends_with(req.path, it->first)) {
                    const Json body = std::move(it->second);
                    answers_.erase(it);
                    return gmail_answer(res, 200, body);
                }
            }
            try {
                // The mailbox springs into being on the first authorised request that gets this
                // far, so a test need not create it beforehand.
                handler(req, res, mailbox_locked(*email));
            } catch (const GmailRefusal& refusal) {
                gmail_error(res, refusal.status, refusal.message);
            }
        };
    };
    // The first capture group is the user, which serve checks. Ids in the routes below therefore
    // start at matches[2].
    const std::string users = "/gmail/v1/users/([^/]+)";

    // Returns a reference for changing the message in place. An unknown id leaves through the 404
    // refusal, so callers need no null check.
    const auto find_message = [](Mailbox& box, const std::string& id) -> Message& {
        const auto it = box.messages.find(id);
        if (it == box.messages.end()) gmail_refuse(404, kNotFound);
        return it->second;
    };
    // Decides whether a message belongs in a list answer. The spam and trash rule, the labelIds
    // and the search terms must all pass, and any one failing excludes the message.
    const auto visible = [](const Message& message, const httplib::Request& req) {
        if (!gmail_param_true(req, "includeSpamTrash") && (message.labels.count("SPAM") || message.labels.count("TRASH"))) {
            return false;
        }
        // Several labelIds narrow the result: a message must carry each of them.
        for (const auto& label : gmail_param_values(req, "labelIds")) {
            if (!message.labels.count(label)) return false;
        }
        const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
        std::size_t start = 0;
        // Splits the query at spaces and requires each term to match. For "is:unread invoice" the
        // message must have the UNREAD label and also contain "invoice" in its subject or snippet.
        while (start < q.size()) {
            auto end = q.find(' ', start);
            if (end == std::string::npos) end = q.size();
            const std::string term = gmail_lower(q.substr(start, end - start));
            start = end + 1;
            // Repeated spaces produce empty terms, which are skipped so that they put no condition
            // on the message.
            if (term.empty()) continue;
            const auto colon = term.find(':');
            // Only the first colon separates, so "subject:re:plan" gives key "subject" and word
            // "re:plan". A term without a colon has an empty key and is a plain text search.
            const std::string key = colon == std::string::npos ? "" : term.substr(0, colon);
            const std::string word = colon == std::string::npos ? term : term.substr(colon + 1);
            if (key == "is" && word == "unread") {
                if (!message.labels.count("UNREAD")) return false;
            } else if (key == "label") {
                // Compares label ids, not display names, so "label:inbox" finds INBOX and a user
                // label is found through an id such as "label_7".
                if (!std::any_of(message.labels.begin(), message.labels.end(),
                                 [&](const std::string& l) { return gmail_lower(l) == word; })) {
                    return false;
                }
            } else if (key == "subject" || key == "from" || key == "to") {
                // A substring test on the lower-cased header, so "from:ann" also matches a sender
                // containing "Joanna".
                if (gmail_lower(gmail_header(message.payload, key)).find(word) == std::string::npos) return false;
            } else if ((gmail_lower(gmail_header(message.payload, "subject")) + " " + gmail_lower(message.snippet)).find(word) ==
                       std::string::npos) {
                return false;
            }
        }
        return true;
    };
    // Null stands for an absent list and passes. Otherwise each entry must be the id of a label in
    // this box. Callers run this before changing anything, so one bad id leaves the message labels
    // untouched.
    const auto check_labels = [](const Mailbox& box, const Json& ids) {
        if (ids.is_null()) return;
        if (!ids.is_array()) gmail_refuse(400, "Invalid JSON payload received. Expected a list of label ids.");
        for (const auto& id : ids) {
            if (!id.is_string() || !box.labels.count(id.get<std::string>())) gmail_refuse(400, "Invalid label: " + id.dump());
        }
    };
    // Adds first and removes second, so an id present in both lists ends up removed. It expects
    // lists that check_labels has accepted, since get<std::string> throws on other types.
    const auto relabel = [](Message& message, const Json& body) {
        for (const auto& id : body.value("addLabelIds", Json::array())) message.labels.insert(id.get<std::string>());
        for (const auto& id : body.value("removeLabelIds", Json::array())) message.labels.erase(id.get<std::string>());
    };
    // The short form that answers send, modify and draft writes: ids and labels without content.
    const auto simple = [](const Message& message) {
        Json labels = Json::array();
        for (const auto& label : message.labels) labels.push_back(label);
        return Json{{"id", message.id}, {"threadId", message.thread_id}, {"labelIds", labels}};
    };
    // The raw message of a Message body, as bytes; Gmail needs one with a recipient.
    const auto raw_of = [](const Json& message, bool need_recipient) {
        if (!message.contains("raw") || !message["raw"].is_string()) {
            gmail_refuse(400, "'raw' RFC822 payload message string or uploading message via /upload/* URL required");
        }
        // An empty optional marks text that is not valid base64url and becomes a 400 here, before
        // anything tries to parse it as mail.
        auto bytes = vesk_core::crypto::base64url_decode(message["raw"].get<std::string>());
        if (!bytes) gmail_refuse(400, "Invalid value at 'message.raw' (TYPE_BYTES), Base64 decoding failed");
        if (need_recipient) {
            // This parse serves only to read the headers and is then dropped, so a constant
            // attachment id is enough and the store's counter does not move.
            ParsedMail parsed = parse_mail(*bytes, [] { return std::string("x"); });
            // One filled header among To, Cc and Bcc is enough, so a message with only Bcc passes.
            if (gmail_header(parsed.payload, "To").empty() && gmail_header(parsed.payload, "Cc").empty() &&
                gmail_header(parsed.payload, "Bcc").empty()) {
                gmail_refuse(400, "Recipient address required");
            }
        }
        return *bytes;
    };
    // Static so that the array behind the list outlives install: an initializer_list does not own
    // its elements, and the handlers read them at request time.
    static const std::initializer_list<const char*> kMessageMembers = {
        "id", "threadId", "labelIds", "snippet", "historyId", "internalDate", "payload", "sizeEstimate", "raw"};

    server.Get(users + "/profile", serve([](const httplib::Request&, httplib::Response& res, Mailbox& box) {
                   std::set<std::string> threads;
                   // A set counts each thread once, however many messages it holds.
                   for (const auto& [id, message] : box.messages) threads.insert(message.thread_id);
                   gmail_answer(res, 200, Json{{"emailAddress", box.email}, {"messagesTotal", box.messages.size()},
                                               {"threadsTotal", threads.size()}, {"historyId", "1"}});
               }));

    // Checks the body, the raw bytes and the recipient before looking at the thread, so a refusal
    // at any of those points stores nothing.
    server.Post(users + "/messages/send", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    const Json body = gmail_body(req);
                    gmail_only_members(body, kMessageMembers);
                    const std::string raw = raw_of(body, true);
                    std::optional<std::string> thread;
                    if (body.contains("threadId") && body["threadId"].is_string()) {
                        thread = body["threadId"].get<std::string>();
                        // A reply must name a thread that some message in this mailbox already
                        // belongs to; otherwise the answer is 404.
                        const bool known = std::any_of(box.messages.begin(), box.messages.end(),
                                                       [&](const auto& m) { return m.second.thread_id == *thread; });
                        if (!known) gmail_refuse(404, kNotFound);
                    }
                    gmail_answer(res, 200, simple(store_message_locked(box, raw, {"SENT"}, thread)));
                }));
    server.Get(users + "/messages", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   std::vector<const Message*> matched;
                   // order runs oldest to newest, so walking it backwards lists the newest message
                   // first.
                   for (auto it = box.order.rbegin(); it != box.order.rend(); ++it) {
                       const Message& message = box.messages.at(*it);
                       if (visible(message, req)) matched.push_back(&message);
                   }
                   const std::size_t offset = gmail_page_offset(req), size = gmail_page_size(req, 100);
                   Json page = Json::array();
                   // Filtering came before paging, so offset and size count matching messages
                   // only. An offset past the end gives an empty page, not an error.
                   for (std::size_t i = offset; i < matched.size() && page.size() < size; ++i) {
                       page.push_back(Json{{"id", matched[i]->id}, {"threadId", matched[i]->thread_id}});
                   }
                   Json out = Json::object();
                   if (!page.empty()) out["messages"] = page;
                   // With 250 matches and size 100, the pages end at 100, 200 and 250. The first
                   // two answers carry "page-100" and "page-200"; the last carries no token
                   // because 250 < 250 is false.
                   if (offset + page.size() < matched.size()) out["nextPageToken"] = "page-" + std::to_string(offset + page.size());
                   out["resultSizeEstimate"] = matched.size();
                   gmail_answer(res, 200, out);
               }));
    server.Get(users + "/messages/([^/]+)/attachments/([^/]+)",
               serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   // An unknown message is a 404, whereas an unknown attachment on a known message
                   // is a 400.
                   const Message& message = find_message(box, req.matches[2]);
                   const auto it = message.attachments.find(req.matches[3]);
                   if (it == message.attachments.end()) gmail_refuse(400, "Invalid attachment token");
                   gmail_answer(res, 200, Json{{"attachmentId", it->first}, {"size", it->second.size()},
                                               {"data", vesk_core::crypto::base64url_encode_padded(it->second)}});
               }));
    // metadataHeaders may be repeated and matters only for the metadata format. Without a format
    // the answer is "full".
    server.Get(users + "/messages/([^/]+)", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   const std::string format = req.has_param("format") ? req.get_param_value("format") : "full";
                   gmail_answer(res, 200,
                                message_json_locked(find_message(box, req.matches[2]), format,
                                                    gmail_param_values(req, "metadataHeaders")));
               }));
    server.Delete(users + "/messages/([^/]+)", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                      // Called only for its 404; the returned reference is not kept because the
                      // next line destroys the message.
                      find_message(box, req.matches[2]);
                      box.messages.erase(req.matches[2]);
                      // The id must leave order as well, since the list handlers look up each id
                      // in order with at(), which throws for a missing one.
                      box.order.erase(std::remove(box.order.begin(), box.order.end(), req.matches[2]), box.order.end());
                      res.status = 204;
                  }));
    server.Post(users + "/messages/([^/]+)/(modify|trash|untrash)",
                serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    // The message is looked up before the body is read, so an unknown id gives 404
                    // even when the label lists are invalid too.
                    Message& message = find_message(box, req.matches[2]);
                    const std::string action = req.matches[3];
                    if (action == "modify") {
                        const Json body = gmail_body(req);
                        gmail_only_members(body, {"addLabelIds", "removeLabelIds"});
                        check_labels(box, body.value("addLabelIds", Json()));
                        check_labels(box, body.value("removeLabelIds", Json()));
                        // Members sent as null are dropped, so relabel treats them like absent
                        // ones and falls back to its empty list.
                        Json cleaned = Json::object();
                        for (const auto& [name, value] : body.items()) {
                            if (!value.is_null()) cleaned[name] = value;
                        }
                        relabel(message, cleaned);
                    } else if (action == "trash") {
                        message.labels.insert("TRASH");
                    } else {
                        // Only the TRASH label goes. Trashing left the other labels in place, so
                        // the message appears under them again.
                        message.labels.erase("TRASH");
                    }
                    gmail_answer(res, 200, simple(message));
                }));

    // Drafts.
    const auto draft_json = [=, this](Mailbox& box, const std::string& draft_id, const std::string& format) {
        // Follows draft id to message id to message. An empty format selects the short form used
        // after writes, and a named one goes through message_json_locked without a header filter.
        const Message& message = box.messages.at(box.drafts.at(draft_id));
        return Json{{"id", draft_id}, {"message", format.empty() ? simple(message) : message_json_locked(message, format, {})}};
    };
    // Hands back the id it was given, so a handler can check and store it in one expression.
    const auto find_draft = [](Mailbox& box, const std::string& id) {
        if (!box.drafts.count(id)) gmail_refuse(404, kNotFound);
        return id;
    };
    // Validates both levels, the draft and its message, and returns the decoded bytes. No
    // recipient is required here, since a draft may be unfinished; sending checks for one.
    const auto draft_message = [=](const Json& body) {
        gmail_only_members(body, {"id", "message"});
        if (!body.contains("message") || !body["message"].is_object()) gmail_refuse(400, "Missing draft message");
        gmail_only_members(body["message"], kMessageMembers);
        return raw_of(body["message"], false);
    };
    server.Post(users + "/drafts/send", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    const Json body = gmail_body(req);
                    gmail_only_members(body, {"id", "message"});
                    const std::string id = find_draft(box, body.value("id", ""));
                    Message& message = box.messages.at(box.drafts.at(id));
                    // Re-encodes the stored bytes only to reuse the recipient check, and ignores
                    // the result. It runs before the labels change, so a refused send leaves the
                    // draft as it was.
                    raw_of(Json{{"raw", vesk_core::crypto::base64url_encode_padded(message.raw)}}, true);
                    // Sending relabels the existing message instead of storing another, so its id
                    // and thread id survive and only the draft entry disappears.
                    message.labels.erase("DRAFT");
                    message.labels.insert("SENT");
                    box.drafts.erase(id);
                    box.draft_order.erase(std::remove(box.draft_order.begin(), box.draft_order.end(), id), box.draft_order.end());
                    gmail_answer(res, 200, simple(message));
                }));
    server.Post(users + "/drafts", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    const std::string raw = draft_message(gmail_body(req));
                    const Message& message = store_message_locked(box, raw, {"DRAFT"}, std::nullopt);
                    // The draft has its own id, apart from the message id, so the message behind
                    // it can be replaced while the draft id stays the same.
                    const std::string id = "r" + std::to_string(++counter_);
                    box.drafts[id] = message.id;
                    box.draft_order.push_back(id);
                    gmail_answer(res, 200, draft_json(box, id, ""));
                }));
    server.Get(users + "/drafts", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   std::vector<std::string> matched;
                   for (auto it = box.draft_order.rbegin(); it != box.draft_order.rend(); ++it) {
                       // Drafts go through the same filter as messages, applied to the message
                       // behind each draft.
                       if (visible(box.messages.at(box.drafts.at(*it)), req)) matched.push_back(*it);
                   }
                   const std::size_t offset = gmail_page_offset(req), size = gmail_page_size(req, 100);
                   Json page = Json::array();
                   for (std::size_t i = offset; i < matched.size() && page.size() < size; ++i) {
                       const Message& message = box.messages.at(box.drafts.at(matched[i]));
                       // List entries carry only ids; a client fetches the content with a GET on
                       // the draft.
                       page.push_back(Json{{"id", matched[i]}, {"message", {{"id", message.id}, {"threadId", message.thread_id}}}});
                   }
                   Json out = Json::object();
                   if (!page.empty()) out["drafts"] = page;
                   if (offset + page.size() < matched.size()) out["nextPageToken"] = "page-" + std::to_string(offset + page.size());
                   out["resultSizeEstimate"] = matched.size();
                   gmail_answer(res, 200, out);
               }));
    server.Get(users + "/drafts/([^/]+)", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   const std::string id = find_draft(box, req.matches[2]);
                   gmail_answer(res, 200, draft_json(box, id, req.has_param("format") ? req.get_param_value("format") : "full"));
               }));
    // Replaces the message behind a draft. The draft keeps its id and its place in draft_order,
    // but the message gets a new id and becomes the newest in the mailbox.
    server.Put(users + "/drafts/([^/]+)", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   const std::string id = find_draft(box, req.matches[2]);
                   const std::string raw = draft_message(gmail_body(req));
                   const std::string old = box.drafts.at(id);
                   box.messages.erase(old);
                   box.order.erase(std::remove(box.order.begin(), box.order.end(), old), box.order.end());
                   box.drafts[id] = store_message_locked(box, raw, {"DRAFT"}, std::nullopt).id;
                   gmail_answer(res, 200, draft_json(box, id, ""));
               }));

    // Labels.
    static const std::initializer_list<const char*> kLabelMembers = {
        "id", "name", "messageListVisibility", "labelListVisibility", "type", "messagesTotal",
        "messagesUnread", "threadsTotal", "threadsUnread", "color"};
    // Shared by create and update. self is the id of the label being changed, which is left out of
    // the duplicate search so that a label may keep its own name.
    const auto check_label = [](const Mailbox& box, const Json& label, const std::string& self) {
        gmail_only_members(label, kLabelMembers);
        if (label.contains("color") && !label["color"].is_null()) gmail_only_members(label["color"], {"textColor", "backgroundColor"});
        if (!label.contains("name") || !label["name"].is_string() ||
            label["name"].get<std::string>().find_first_not_of(" \t") == std::string::npos) {
            gmail_refuse(400, "Invalid label name");
        }
        for (const auto& [id, other] : box.labels) {
            // Ignores letter case and includes the system labels, so creating "inbox" conflicts
            // with INBOX and gives 409.
            if (id != self && gmail_lower(other.value("name", "")) == gmail_lower(label["name"].get<std::string>())) {
                gmail_refuse(409, "Label name exists or conflicts");
            }
        }
    };
    const auto find_label = [](Mailbox& box, const std::string& id) -> Json& {
        const auto it = box.labels.find(id);
        if (it == box.labels.end()) gmail_refuse(404, kNotFound);
        return it->second;
    };
    // Prepares a label for storage. The counts are dropped because label_json_locked computes them
    // on reading, and null members are dropped so that they read as absent.
    const auto stored_label = [](Json label) {
        for (const char* output : {"messagesTotal", "messagesUnread", "threadsTotal", "threadsUnread"}) label.erase(output);
        Json cleaned = Json::object();
        for (const auto& [name, value] : label.items()) {
            if (!value.is_null()) cleaned[name] = value;
        }
        return cleaned;
    };
    server.Get(users + "/labels", serve([=, this](const httplib::Request&, httplib::Response& res, Mailbox& box) {
                   Json labels = Json::array();
                   // The list leaves out the counts, which would take a pass over the mailbox for
                   // each label; the single-label route includes them.
                   for (const auto& id : box.label_order) labels.push_back(label_json_locked(box, box.labels.at(id), false));
                   gmail_answer(res, 200, Json{{"labels", labels}});
               }));
    server.Post(users + "/labels", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    const Json body = gmail_body(req);
                    check_label(box, body, "");
                    Json label = stored_label(body);
                    const std::string id = "Label_" + std::to_string(++counter_);
                    // Set after the body has been copied, so an id or type sent by the client is
                    // accepted but overwritten.
                    label["id"] = id;
                    label["type"] = "user";
                    box.labels[id] = label;
                    box.label_order.push_back(id);
                    gmail_answer(res, 200, label);
                }));
    server.Get(users + "/labels/([^/]+)", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   gmail_answer(res, 200, label_json_locked(box, find_label(box, req.matches[2]), true));
               }));
    // Builds the handler for both update routes: true replaces the label as PUT does, false merges
    // into it as PATCH does.
    const auto change_label = [=](bool replace) {
        return [=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
            Json& label = find_label(box, req.matches[2]);
            // Both lines above the type check rely on the label existing; this copy of the id then
            // serves as self in check_label and is written back after the merge.
            const std::string id = req.matches[2];
            if (label.value("type", "") == "system") gmail_refuse(400, "Invalid update request");
            Json body = gmail_body(req);
            Json merged = replace ? Json::object() : label;
            // Null also overwrites on a merge, and stored_label later drops it. A PATCH with a
            // null color therefore removes the color, while a null name fails check_label.
            for (const auto& [name, value] : body.items()) merged[name] = value;
            if (replace && !merged.contains("name")) merged["name"] = nullptr;
            check_label(box, merged, id);
            merged = stored_label(merged);
            merged["id"] = id;
            merged["type"] = "user";
            // label refers to the stored entry, so this assignment is the actual update. It comes
            // last, which means a refused request leaves the old label whole.
            label = merged;
            gmail_answer(res, 200, label);
        };
    };
    server.Patch(users + "/labels/([^/]+)", serve(change_label(false)));
    server.Put(users + "/labels/([^/]+)", serve(change_label(true)));
    server.Delete(users + "/labels/([^/]+)", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                      const Json& label = find_label(box, req.matches[2]);
                      if (label.value("type", "") == "system") gmail_refuse(400, "Invalid delete request");
                      // Copied first, because label refers to the entry erased on the next line.
                      const std::string id = req.matches[2];
                      box.labels.erase(id);
                      box.label_order.erase(std::remove(box.label_order.begin(), box.label_order.end(), id), box.label_order.end());
                      // Also strips the id from the messages, so none keeps a label that
                      // check_labels would reject.
                      for (auto& [message_id, message] : box.messages) message.labels.erase(id);
                      res.status = 204;
                  }));

    // Threads: the messages that share a thread id, oldest first.
    const auto thread_messages = [](Mailbox& box, const std::string& id) {
        // Returns pointers into box.messages, valid while the caller holds the lock and erases
        // none of them. A thread exists only through its messages, so an empty result means 404.
        std::vector<Message*> out;
        for (const auto& message_id : box.order) {
            Message& message = box.messages.at(message_id);
            if (message.thread_id == id) out.push_back(&message);
        }
        if (out.empty()) gmail_refuse(404, kNotFound);
        return out;
    };
    server.Get(users + "/threads", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   std::vector<const Message*> latest;  // one per thread, newest thread first
                   std::set<std::string> seen;
                   for (auto it = box.order.rbegin(); it != box.order.rend(); ++it) {
                       const Message& message = box.messages.at(*it);
                       // A thread is marked as seen only once one of its messages passes the
                       // filter. If the newest message is in the trash, the next older visible one
                       // represents the thread.
                       if (seen.count(message.thread_id) || !visible(message, req)) continue;
                       seen.insert(message.thread_id);
                       latest.push_back(&message);
                   }
                   const std::size_t offset = gmail_page_offset(req), size = gmail_page_size(req, 100);
                   Json page = Json::array();
                   for (std::size_t i = offset; i < latest.size() && page.size() < size; ++i) {
                       // Snippet and history id come from the newest message that matched, which
                       // need not be the newest one in the thread.
                       page.push_back(Json{{"id", latest[i]->thread_id}, {"snippet", latest[i]->snippet},
                                           {"historyId", std::to_string(latest[i]->history_id)}});
                   }
                   Json out = Json::object();
                   if (!page.empty()) out["threads"] = page;
                   if (offset + page.size() < latest.size()) out["nextPageToken"] = "page-" + std::to_string(offset + page.size());
                   out["resultSizeEstimate"] = latest.size();
                   gmail_answer(res, 200, out);
               }));
    server.Get(users + "/threads/([^/]+)", serve([=, this](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   const std::string format = req.has_param("format") ? req.get_param_value("format") : "full";
                   // Refused here because message_json_locked would accept "raw", a format this
                   // route does not offer.
                   if (format == "raw") gmail_refuse(400, "Invalid value at 'format', \"raw\"");
                   Json messages = Json::array();
                   std::uint64_t history = 0;
                   for (const Message* message : thread_messages(box, req.matches[2])) {
                       messages.push_back(message_json_locked(*message, format, gmail_param_values(req, "metadataHeaders")));
                       // The thread reports the highest history id among its messages, so with 12
                       // and 19 the answer is "19".
                       history = std::max(history, message->history_id);
                   }
                   gmail_answer(res, 200, Json{{"id", req.matches[2]}, {"historyId", std::to_string(history)}, {"messages", messages}});
               }));
    server.Post(users + "/threads/([^/]+)/modify", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                    const Json body = gmail_body(req);
                    gmail_only_members(body, {"addLabelIds", "removeLabelIds"});
                    // The labels are checked before the thread is looked up, so an invalid label
                    // gives 400 even if the thread does not exist.
                    check_labels(box, body.value("addLabelIds", Json()));
                    check_labels(box, body.value("removeLabelIds", Json()));
                    Json cleaned = Json::object();
                    for (const auto& [name, value] : body.items()) {
                        if (!value.is_null()) cleaned[name] = value;
                    }
                    Json messages = Json::array();
                    // Changes each message of the thread, including those a list would hide as
                    // spam or trash.
                    for (Message* message : thread_messages(box, req.matches[2])) {
                        relabel(*message, cleaned);
                        messages.push_back(simple(*message));
                    }
                    gmail_answer(res, 200, Json{{"id", req.matches[2]}, {"messages", messages}});
                }));

    // The vacation responder; Gmail answers its times as int64 texts.
    const auto vacation_answer = [](const Json& stored) {
        // Works on a copy, so the stored value keeps its type. A startTime of 1700000000000 goes
        // out as "1700000000000", and a time already stored as text passes through unchanged.
        Json out = stored;
        for (const char* name : {"startTime", "endTime"}) {
            if (out.contains(name) && out[name].is_number()) out[name] = std::to_string(out[name].get<std::int64_t>());
        }
        return out;
    };
    server.Get(users + "/settings/vacation", serve([=](const httplib::Request&, httplib::Response& res, Mailbox& box) {
                   gmail_answer(res, 200, vacation_answer(box.vacation));
               }));
    server.Put(users + "/settings/vacation", serve([=](const httplib::Request& req, httplib::Response& res, Mailbox& box) {
                   const Json body = gmail_body(req);
                   gmail_only_members(body, {"enableAutoReply", "responseSubject", "responseBodyPlainText", "responseBodyHtml",
                                       "restrictToContacts", "restrictToDomain", "startTime", "endTime"});
                   // A full replacement: members left out of the body are gone afterwards,
                   // including the defaults that mailbox_locked put in.
                   box.vacation = body;
                   gmail_answer(res, 200, vacation_answer(box.vacation));
               }));
}

}  // namespace vesk_test
