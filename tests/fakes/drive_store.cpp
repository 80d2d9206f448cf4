/*
 * Keeps a Drive in memory and answers its REST calls on an httplib server, while a test sets up
 * and inspects the same state through the plain methods. Handlers build a DriveRequest and call
 * begin, which identifies the caller and holds the store's mutex until the handler returns; find,
 * create and update then work on the entries in files_. order_ holds the listing order and must
 * stay in step with files_, except for the root, which is only in files_. Helpers such as role_of
 * and new_id take no lock and expect the caller to hold the mutex.
 */
#include "fakes/drive_store.hpp"

#include <atomic>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "fakes/drive_query.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;
using Entry = FakeDriveStore::Entry;
using Blob = FakeDriveStore::Blob;

constexpr const char* kJson = "application/json; charset=UTF-8";
constexpr const char* kWorkspacePrefix = "application/vnd.google-apps.";

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

// Google's error JSON as Drive v3 sends it.
void drive_error(httplib::Response& res, int status, const std::string& message, const std::string& reason,
                 const std::string& location = {}, const std::string& location_type = "parameter") {
    Json item{{"message", message}, {"domain", "global"}, {"reason", reason}};
    if (!location.empty()) {
        item["location"] = location;
        item["locationType"] = location_type;
    }
    send_json(res, status, Json{{"error", {{"code", status}, {"message", message}, {"errors", Json::array({item})}}}});
}

// Serves both for a file that does not exist and for one the caller may not see, with the id as
// the request spelled it, so the answer does not tell the two apart.
void not_found(httplib::Response& res, const std::string& id) {
    drive_error(res, 404, "File not found: " + id + ".", "notFound", "fileId");
}

void invalid_value(httplib::Response& res, const std::string& location) {
    drive_error(res, 400, "Invalid Value", "invalid", location);
}

void insufficient(httplib::Response& res) {
    drive_error(res, 403, "The user does not have sufficient permissions for this file.",
                "insufficientFilePermissions");
}

// Only the exact text true counts; 1, True or a parameter without a value are off, the same as an
// absent one.
bool flag(const httplib::Request& req, const char* name) {
    return req.has_param(name) && req.get_param_value(name) == "true";
}

std::string param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Empty pieces are dropped, so A,,B gives A and B, and a trailing comma adds nothing.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(',', start);
        const auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The first quoted literal followed by " in parents", as written (escapes kept): the folder a listing asks about.
std::optional<std::string> quoted_parent(const std::string& query) {
    static const std::string kTail = " in parents";
    std::size_t at = 0;
    // Goes literal by literal, so that a quote closing one is not taken for the start of another.
    // In name = 'x' and 'F1' in parents, x is passed over because something else follows it, and
    // F1 is returned.
    while ((at = query.find('\'', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < query.size() && query[end] != '\'') end += query[end] == '\\' ? 2 : 1;
        if (end >= query.size()) return std::nullopt;
        if (query.compare(end + 1, kTail.size(), kTail) == 0) return query.substr(at + 1, end - at - 1);
        at = end + 1;
    }
    return std::nullopt;
}

// The position in this list is the rank: reader 0, commenter 1, writer 2, up to owner 5. An
// unknown role is -1, below each known one, which the permission handlers use to refuse it.
// Reordering the list changes who may write, who may delete and who is listed as a holder.
int rank_of(const std::string& role) {
    static const std::vector<std::string> order = {"reader", "commenter", "writer", "fileOrganizer", "organizer",
                                                   "owner"};
    const auto it = std::find(order.begin(), order.end(), role);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

bool can_write(const std::optional<std::string>& role) { return role && rank_of(*role) >= rank_of("writer"); }

std::string domain_of(const std::string& email) {
    const auto at = email.rfind('@');
    return at == std::string::npos ? std::string() : email.substr(at + 1);
}

// With position 0, rfind can match only at the start, so this is a prefix test. Entries of these
// types get no size from add_file or create, cannot be downloaded with alt=media and are the only
// ones that can be exported.
bool is_workspace(const Json& meta) {
    return meta.value("mimeType", std::string()).rfind(kWorkspacePrefix, 0) == 0;
}

// Sends a blob as a sized body; a generated one is produced piece by piece.
void send_blob(httplib::Response& res, const Blob& blob, const std::string& mime_type,
               std::atomic<std::uint64_t>& generated_sent) {
    res.status = 200;
    if (!blob.generated) {
        res.set_content(blob.data, mime_type);
        return;
    }
    // generated_byte repeats every 26 * 251 bytes, so any piece is a slice of one period
    // followed by a piece's length: copied, not computed byte by byte, so that the fake
    // sends as fast as a real server would.
    static constexpr std::size_t kPeriod = 26 * 251;
    static constexpr std::size_t kPiece = 256 * 1024;
    // Holds one period plus one piece, because a slice may begin at any of the period's 6526
    // positions and then run for a full piece. For offset 262144 the slice starts at 262144 % 6526
    // = 1104 and ends at 263248, inside the 268670 bytes of pattern.
    static const std::string pattern = [] {
        std::string out(kPeriod + kPiece, '\0');
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = FakeDriveStore::generated_byte(i);
        return out;
    }();
    // The provider runs when httplib writes the response, after the handler has returned and its
    // lock is gone. It therefore captures no entry or blob, only a reference to the counter, which
    // is atomic and must outlive the response.
    res.set_content_provider(static_cast<std::size_t>(*blob.generated), mime_type,
                             [&generated_sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 const std::size_t piece = std::min(length, kPiece);
                                 // A false result makes httplib stop sending; the piece is then
                                 // not counted, so generated_sent holds only bytes the sink
                                 // accepted. Writing less than length is allowed, as httplib calls
                                 // again with the next offset.
                                 if (!sink.write(pattern.data() + offset % kPeriod, piece)) return false;
                                 generated_sent += piece;
                                 return true;
                             });
}

// Turns a token back into the index of the first item to send: no token is 0, page-100 is 100.
// Comparing used with the length refuses page-5x, which stoul alone would read as 5; a token
// without digits makes stoul throw and also ends as nullopt.
std::optional<std::size_t> page_offset(const std::string& token) {
    if (token.empty()) return std::size_t{0};
    if (token.rfind("page-", 0) != 0) return std::nullopt;
    try {
        std::size_t used = 0;
        const auto offset = std::stoul(token.substr(5), &used);
        if (used != token.size() - 5) return std::nullopt;
        return offset;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The fallback is returned unchecked, so a caller may pass one larger than most. A given value
// must be a whole number from 1 to most; 0, 10x, or 1001 against a limit of 1000 give nullopt,
// which page_answer turns into a 400.
std::optional<std::size_t> requested_page_size(const httplib::Request& req, std::size_t fallback, std::size_t most) {
    if (!req.has_param("pageSize")) return fallback;
    try {
        std::size_t used = 0;
        const std::string text = req.get_param_value("pageSize");
        const long value = std::stol(text, &used);
        if (used != text.size() || value < 1 || static_cast<std::size_t>(value) > most) return std::nullopt;
        return static_cast<std::size_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One page of `items` as Drive answers a list: nextPageToken first when more follow.
// With `endless`, any token asks for the first page, and that token follows every page.
bool page_answer(const httplib::Request& req, httplib::Response& res, const char* kind, const char* member,
                 const std::vector<Json>& items, std::size_t fallback_size, std::size_t most,
                 const std::string& default_fields, const std::optional<std::string>& endless = std::nullopt) {
    const auto size = requested_page_size(req, fallback_size, most);
    if (!size) return invalid_value(res, "pageSize"), false;
    const auto offset = endless ? std::optional<std::size_t>(0) : page_offset(param(req, "pageToken"));
    if (!offset) return invalid_value(res, "pageToken"), false;
    Json body = Json::object();
    // With 250 items, a size of 100 and page-100, end is 200 and the next token page-200; that one
    // gives end 250, no further token and the last 50 items. An offset of 300 would start and end
    // at the list's size, giving an empty last page.
    const std::size_t end = std::min(items.size(), *offset + *size);
    if (endless) {
        body["nextPageToken"] = *endless;
    } else if (end < items.size()) {
        body["nextPageToken"] = "page-" + std::to_string(end);
    }
    body["kind"] = kind;
    if (std::string(member) == "files") body["incompleteSearch"] = false;
    Json list = Json::array();
    for (std::size_t i = std::min(*offset, items.size()); i < end; ++i) list.push_back(items[i]);
    body[member] = std::move(list);
    try {
        // Selection comes last, over the whole answer, so fields can also drop nextPageToken. A
        // fields text that does not parse throws before send_json sets anything, which leaves the
        // 400 as the only answer.
        send_json(res, 200, drive::select_fields(body, req.has_param("fields") ? param(req, "fields") : default_fields));
    } catch (const drive::QueryError&) {
        invalid_value(res, "fields");
        return false;
    }
    return true;
}

bool answer_selected(const httplib::Request& req, httplib::Response& res, const Json& value,
                     const std::string& default_fields) {
    try {
        send_json(res, 200, drive::select_fields(value, req.has_param("fields") ? param(req, "fields") : default_fields));
        return true;
    } catch (const drive::QueryError&) {
        invalid_value(res, "fields");
        return false;
    }
}

// Drive refuses to make an owner without the caller's acknowledgement; true once refused.
bool refuses_owner_without_transfer(const httplib::Request& req, httplib::Response& res, const std::string& role) {
    if (role != "owner" || flag(req, "transferOwnership")) return false;
    drive_error(res, 403, "The transferOwnership parameter must be enabled when the permission role is 'owner'.",
                "forbidden", "transferOwnership");
    return true;
}

// What an answer carries when the request names no fields; a test that needs parents or size has
// to ask for them.
constexpr const char* kFileFields = "kind,id,name,mimeType";
constexpr const char* kPermissionFields = "kind,id,type,role";

struct MultipartParts {
    Json metadata;
    std::string media_type;
    std::string media;
};

// A multipart/related upload: the JSON metadata, then the media.
std::optional<MultipartParts> parse_related(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    const auto at = type.find("boundary=");
    if (type.rfind("multipart/related", 0) != 0 || at == std::string::npos) return std::nullopt;
    std::string boundary = type.substr(at + 9);
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    const std::string delimiter = "--" + boundary;
    const std::string& body = req.body;
    std::vector<std::string> parts;
    std::size_t pos = body.find(delimiter);
    // pos stands on a delimiter at the top of the loop. After it comes -- at the end of the body,
    // or a line break before a part. next points at the line break that belongs to the following
    // delimiter, so it is left out of the part, and next + 2 stands on that delimiter.
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) break;
        if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
        pos += 2;
        const auto next = body.find("\r\n" + delimiter, pos);
        if (next == std::string::npos) return std::nullopt;
        parts.push_back(body.substr(pos, next - pos));
        pos = next + 2;
    }
    // Two parts are required, and their order carries the meaning: the first is parsed as the JSON
    // metadata, the second is kept as the media.
    if (parts.size() != 2) return std::nullopt;
    MultipartParts out;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto split = parts[i].find("\r\n\r\n");
        if (split == std::string::npos) return std::nullopt;
        const std::string head = parts[i].substr(0, split);
        std::string content = parts[i].substr(split + 4);
        std::string media_type = "application/octet-stream";
        for (std::size_t line = 0; line < head.size();) {
            const auto end = std::min(head.find("\r\n", line), head.size());
            std::string header = head.substr(line, end - line);
            // The name is matched in lower case, but the value is cut from the header as sent, so
            // the MIME type is stored unchanged. The 13 is the length of content-type: with its
            // colon.
            std::string lowered;
            for (const char c : header) lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (lowered.rfind("content-type:", 0) == 0) {
                media_type = header.substr(13);
                media_type.erase(0, media_type.find_first_not_of(' '));
            }
            line = end + 2;
        }
        if (i == 0) {
            try {
                out.metadata = Json::parse(content);
            } catch (const Json::exception&) {
                return std::nullopt;
            }
            if (!out.metadata.is_object()) return std::nullopt;
        } else {
            out.media_type = media_type;
            out.media = std::move(content);
        }
    }
    return out;
}

// An empty body counts as {}, since a request such as a move by addParents may carry none. Valid
// JSON that is not an object, like a list, falls through to the same 400 as a syntax error.
std::optional<Json> json_body(const httplib::Request& req, httplib::Response& res) {
    if (req.body.empty()) return Json::object();
    try {
        auto body = Json::parse(req.body);
        if (body.is_object()) return body;
    } catch (const Json::exception&) {
    }
    drive_error(res, 400, "Invalid JSON payload received.", "parseError");
    return std::nullopt;
}

}  // namespace

// The root is put into files_ but not into order_, so it can be found by id and used as a parent
// while listings do not return it. caller_of turns an Authorization header into a caller, or into
// nothing for a refused token; base_url is asked when a session's Location is built.
FakeDriveStore::FakeDriveStore(std::function<std::optional<std::string>(const std::string&)> caller_of,
                               std::function<std::string()> base_url)
    : caller_of_(std::move(caller_of)), base_url_(std::move(base_url)) {
    Entry root;
    root.meta = Json{{"kind", "drive#file"}, {"id", kRootId},       {"name", "My Drive"},
                     {"mimeType", kFolderMime}, {"trashed", false}, {"parents", Json::array()}};
    files_[kRootId] = std::move(root);
}

// Applies to the root and to files added from now on; files already stored keep their owners. Call
// it before add_file when the owner matters.
void FakeDriveStore::set_default_owner(const std::string& email) {
    std::lock_guard lock(mutex_);
    default_owner_ = email;
    files_[kRootId].meta["owners"] = Json::array({owner_permission(email)});
}

// One counter serves all prefixes, so a file, a permission and a session created in turn get
// 1FakeFile1, perm-2 and session-3. Takes no lock; the caller must hold mutex_.
std::string FakeDriveStore::new_id(const char* prefix) { return prefix + std::to_string(++counter_); }

// The fields have fixed widths and run from the year down to milliseconds in UTC, so comparing two
// of these texts as strings compares the times. Sorting, the time terms of q and startModifiedTime
// rely on that. The % 1000 keeps only the milliseconds within the second.
std::string FakeDriveStore::now_text() const {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];  // room for any int fields, so the compiler sees no truncation
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

Json FakeDriveStore::owner_permission(const std::string& email) const {
    return Json{{"kind", "drive#user"}, {"displayName", email.substr(0, email.find('@'))},
                {"emailAddress", email},  {"permissionId", "perm-owner-" + email}};
}

// Stores a file as the test describes it, without any access check. The metadata overrides the
// defaults, except for size, which is taken from content unless the type is a Workspace one.
// Missing parents put the file under the root. Adding an id again replaces the whole entry, with
// its permissions, comments and revisions, while its place in order_ stays.
std::string FakeDriveStore::add_file(Json metadata, std::string content) {
    std::lock_guard lock(mutex_);
    const std::string id = metadata.contains("id") ? metadata["id"].get<std::string>() : new_id("1FakeFile");
    Entry entry;
    const std::string now = now_text();
    entry.meta = Json{{"kind", "drive#file"}, {"id", id}, {"name", "Untitled"},
                      {"mimeType", "application/octet-stream"}};
    for (const auto& [key, value] : metadata.items()) entry.meta[key] = value;
    entry.meta["id"] = id;
    if (!entry.meta.contains("parents")) entry.meta["parents"] = Json::array({kRootId});
    if (!entry.meta.contains("trashed")) entry.meta["trashed"] = false;
    if (!entry.meta.contains("createdTime")) entry.meta["createdTime"] = now;
    if (!entry.meta.contains("modifiedTime")) entry.meta["modifiedTime"] = now;
    if (!entry.meta.contains("driveId") && !entry.meta.contains("owners")) {
        entry.meta["owners"] = Json::array({owner_permission(default_owner_)});
    }
    if (!is_workspace(entry.meta)) entry.meta["size"] = std::to_string(content.size());
    entry.content.data = std::move(content);
    // Owners named in the metadata are mirrored as owner permissions, because role_of and holders
    // read permissions and not the owners in meta. Without this the owner could not see the file.
    // A file with a driveId needs none, as role_of grants access by that member.
    if (entry.meta.contains("owners")) {
        for (const auto& owner : entry.meta["owners"]) {
            entry.permissions.push_back(Json{{"kind", "drive#permission"},
                                             {"id", owner.value("permissionId", "perm-owner")},
                                             {"type", "user"},
                                             {"emailAddress", owner.value("emailAddress", "")},
                                             {"role", "owner"}});
        }
    }
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
    files_[id] = std::move(entry);
    return id;
}

// add_file locks mutex_ itself, so the lock here is taken only after it has returned; holding it
// across the call would deadlock. Only the size is stored, and send_blob produces the bytes while
// sending, so a file of many gigabytes costs no memory.
std::string FakeDriveStore::add_generated_file(Json metadata, std::uint64_t size) {
    const std::string id = add_file(std::move(metadata));
    std::lock_guard lock(mutex_);
    auto& entry = files_[id];
    entry.content.generated = size;
    entry.meta["size"] = std::to_string(size);
    return id;
}

// The file must exist: at throws std::out_of_range for an unknown id, where operator[] would
// quietly create an entry that order_ does not know. The same holds for the setters below that use
// at.
void FakeDriveStore::set_export(const std::string& file_id, const std::string& mime_type, std::string content) {
    std::lock_guard lock(mutex_);
    files_.at(file_id).exports[mime_type] = Blob{std::move(content), std::nullopt};
}

void FakeDriveStore::set_generated_export(const std::string& file_id, const std::string& mime_type,
                                          std::uint64_t size) {
    std::lock_guard lock(mutex_);
    files_.at(file_id).exports[mime_type] = Blob{{}, size};
}

void FakeDriveStore::add_revision(const std::string& file_id, const std::string& revision_id, std::string content) {
    std::lock_guard lock(mutex_);
    files_.at(file_id).revisions[revision_id] = Blob{std::move(content), std::nullopt};
}

// Appends without checking role or type, unlike the POST handler, so a test can set up states that
// a request could not create. An id that is given is kept.
void FakeDriveStore::add_permission(const std::string& file_id, Json permission) {
    std::lock_guard lock(mutex_);
    auto& entry = files_.at(file_id);
    if (!permission.contains("id")) permission["id"] = new_id("perm-");
    if (!permission.contains("kind")) permission["kind"] = "drive#permission";
    entry.permissions.push_back(std::move(permission));
}

void FakeDriveStore::add_comment(const std::string& file_id, Json comment) {
    std::lock_guard lock(mutex_);
    auto& entry = files_.at(file_id);
    if (!comment.contains("id")) comment["id"] = new_id("comment-");
    if (!comment.contains("kind")) comment["kind"] = "drive#comment";
    if (!comment.contains("modifiedTime")) comment["modifiedTime"] = now_text();
    entry.comments.push_back(std::move(comment));
}

// Replaces a failure still pending and clears a skip left by fail_after, so the very next request
// gets it. It works once: begin discards it when it is sent.
void FakeDriveStore::fail_next(int status, std::string body, std::string content_type,
                               std::vector<std::pair<std::string, std::string>> headers) {
    std::lock_guard lock(mutex_);
    failure_ = Failure{status, std::move(body), std::move(content_type), std::move(headers)};
    failure_skip_ = 0;
}

// With skip 2, two requests run normally and the third gets the failure, after which the store
// answers normally again. Requests with a refused token count as well, since begin handles
// failures before it checks the caller.
void FakeDriveStore::fail_after(std::size_t skip, int status, std::string body) {
    std::lock_guard lock(mutex_);
    failure_ = Failure{status, std::move(body), "application/json; charset=UTF-8", {}};
    failure_skip_ = skip;
}

// A null body removes the rule for that text. The body is shared and not copied, so a large one
// can be served repeatedly at no extra cost.
void FakeDriveStore::answer_listings_matching(const std::string& query_part, std::shared_ptr<const std::string> body) {
    std::lock_guard lock(mutex_);
    if (body) {
        listings_matching_[query_part] = std::move(body);
    } else {
        listings_matching_.erase(query_part);
    }
}

// Returns a copy made under the lock, so the test can read it while the server goes on changing
// the file. Handlers must not call this or the other public readers, because they hold mutex_
// already.
std::optional<Json> FakeDriveStore::file(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(id);
    if (it == files_.end()) return std::nullopt;
    return it->second.meta;
}

std::optional<std::string> FakeDriveStore::content(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(id);
    if (it == files_.end()) return std::nullopt;
    return it->second.content.data;
}

std::vector<Json> FakeDriveStore::permissions(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(id);
    return it == files_.end() ? std::vector<Json>{} : it->second.permissions;
}

std::size_t FakeDriveStore::file_count() const {
    std::lock_guard lock(mutex_);
    return files_.size() - 1;  // the root is no file of the caller's
}

// Higher roles include lower ones: asked for writer, it also returns the addresses of organizers
// and owners. Permissions without an emailAddress, as for anyone or a domain, are skipped, so a
// file open to anyone is not found by a readers term on that ground.
std::vector<std::string> FakeDriveStore::holders(const Entry& entry, const std::string& role) const {
    std::vector<std::string> out;
    for (const auto& permission : entry.permissions) {
        if (rank_of(permission.value("role", "")) >= rank_of(role) && permission.contains("emailAddress")) {
            out.push_back(permission["emailAddress"].get<std::string>());
        }
    }
    return out;
}

// Gives the strongest role among the permissions that reach the caller: by address, by the domain
// of the address or through anyone. With reader for the domain and writer for the address the
// result is writer. An empty result means the file is invisible, which find turns into a 404.
std::optional<std::string> FakeDriveStore::role_of(const Entry& entry, const std::string& caller) const {
    // Shared-drive membership is not modelled: every caller organises every shared drive.
    if (entry.meta.contains("driveId")) return std::string("organizer");
    // The root is created without permissions, so without this line nobody could see it or create
    // files in it.
    if (entry.meta["id"] == kRootId) return std::string("owner");
    std::optional<std::string> best;
    for (const auto& permission : entry.permissions) {
        const std::string type = permission.value("type", "");
        const bool applies = type == "anyone" ||
                             ((type == "user" || type == "group") && permission.value("emailAddress", "") == caller) ||
                             (type == "domain" && permission.value("domain", "") == domain_of(caller));
        const std::string role = permission.value("role", "");
        if (applies && (!best || rank_of(role) > rank_of(*best))) best = role;
    }
    return best;
}

// The state of one Drive request: its caller once authorised, under the store's lock.
struct DriveRequest {
    FakeDriveStore& store;
    const httplib::Request& req;
    httplib::Response& res;
    std::string caller;
    // Taken in begin and released when the handler's DriveRequest is destroyed, so an entry
    // pointer from find can be used for the rest of the handler. Bodies sent through a content
    // provider are written after that, without the lock.
    std::unique_lock<std::mutex> lock;

    DriveRequest(FakeDriveStore& s, const httplib::Request& q, httplib::Response& r) : store(s), req(q), res(r) {}

    // False when the request was answered already: an injected failure or a refused token.
    bool begin() {
        // The callback runs before the mutex is taken, so it can use the store's public methods
        // without a deadlock.
        const auto who = store.caller_of_(req.get_header_value("Authorization"));
        lock = std::unique_lock<std::mutex>(store.mutex_);
        // Injected failures come before the token check, so they also hit a request with a bad
        // token. While skips remain, one is used up and the request goes on; otherwise the failure
        // is sent and cleared in the same step.
        if (store.failure_ && store.failure_skip_ > 0) {
            --store.failure_skip_;
        } else if (store.failure_) {
            res.status = store.failure_->status;
            res.set_content(store.failure_->body, store.failure_->content_type);
            for (const auto& [name, value] : store.failure_->headers) res.set_header(name, value);
            store.failure_.reset();
            return false;
        }
        if (!who) {
            drive_error(res, 401,
                        "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie "
                        "or other valid authentication credential.",
                        "authError", "Authorization", "header");
            return false;
        }
        caller = *who;
        return true;
    }

    std::string resolve(std::string id) const { return id == "root" ? FakeDriveStore::kRootId : id; }

    // The file the caller may see, or none after answering 404.
    Entry* find(const std::string& raw_id) {
        const std::string id = resolve(raw_id);
        const auto it = store.files_.find(id);
        // Three cases give the same 404: no such file, no role on it, and a shared-drive file
        // asked for without supportsAllDrives. The pointer returned below refers into files_ and
        // is good only while the entry is stored and the lock is held.
        if (it == store.files_.end() || !store.role_of(it->second, caller) ||
            (it->second.meta.contains("driveId") && !flag(req, "supportsAllDrives"))) {
            not_found(res, raw_id);
            return nullptr;
        }
        return &it->second;
    }

    // A new file's parents: each a folder the caller may write to, one at most.
    bool check_parents(const Json& parents, Json& meta) {
        // Zero parents pass, and the loop then does nothing. A single parent is looked up by find,
        // so a folder hidden from the caller gives 404, while one that is visible but not writable
        // gives 403. After a false result the answer has been written and the caller must only
        // return.
        if (!parents.is_array() || parents.size() > 1) {
            drive_error(res, 403, "Increasing the number of parents is not allowed.", "cannotAddParent");
            return false;
        }
        for (const auto& parent : parents) {
            if (!parent.is_string()) return invalid_value(res, "parents"), false;
            Entry* folder = find(parent.get<std::string>());
            if (folder == nullptr) return false;
            if (folder->meta.value("mimeType", "") != FakeDriveStore::kFolderMime) {
                drive_error(res, 400, "The specified parent is not a folder.", "notAFolder");
                return false;
            }
            if (!can_write(store.role_of(*folder, caller))) return insufficient(res), false;
            // A file takes its shared drive from its folder. create drops any driveId in the
            // client's metadata, so this is the only way a new file gets one.
            if (folder->meta.contains("driveId")) meta["driveId"] = folder->meta["driveId"];
        }
        return true;
    }

    // Creates a file from writable metadata and content; the entry.
    Entry* create(const Json& metadata, std::optional<std::string> content, const std::string& media_type) {
        Json meta = Json::object();
        for (const auto& [key, value] : metadata.items()) {
            // These members belong to the store: what a client sends for them is dropped without
            // an error. update filters by the same list, so a change here has to be made there
            // too.
            if (key != "id" && key != "kind" && key != "owners" && key != "size" && key != "driveId") meta[key] = value;
        }
        Json parents = meta.contains("parents") ? meta["parents"] : Json::array({FakeDriveStore::kRootId});
        for (auto& parent : parents) {
            if (parent == "root") parent = FakeDriveStore::kRootId;
        }
        // Runs before an id is drawn or anything is stored, so a refused request leaves no trace
        // in files_ or order_. It may also put driveId into meta, which the owner step below
        // depends on.
        if (!check_parents(parents, meta)) return nullptr;
        meta["parents"] = parents;
        const std::string id = store.new_id("1FakeFile");
        const std::string now = store.now_text();
        Entry entry;
        // For mimeType, the metadata wins, then the type of the uploaded media, then
        // application/octet-stream when there is no content. The loop that follows skips name and
        // mimeType so that the values chosen here stand.
        entry.meta = Json{{"kind", "drive#file"},
                          {"id", id},
                          {"name", meta.value("name", content ? "Untitled" : "Untitled")},
                          {"mimeType", meta.value("mimeType", content ? media_type : "application/octet-stream")}};
        for (const auto& [key, value] : meta.items()) {
            if (key != "name" && key != "mimeType") entry.meta[key] = value;
        }
        entry.meta["starred"] = meta.value("starred", false);
        entry.meta["trashed"] = meta.value("trashed", false);
        entry.meta["createdTime"] = now;
        entry.meta["modifiedTime"] = now;
        entry.meta["modifiedByMeTime"] = now;
        entry.meta["viewedByMeTime"] = now;
        entry.meta["version"] = "1";
        // A file on a shared drive gets no owner. Otherwise the caller becomes owner in meta and
        // in permissions together; role_of reads only the permissions, so leaving them out would
        // hide the new file from its creator.
        if (!entry.meta.contains("driveId")) {
            entry.meta["owners"] = Json::array({store.owner_permission(caller)});
            entry.permissions.push_back(Json{{"kind", "drive#permission"},
                                             {"id", "perm-owner-" + caller},
                                             {"type", "user"},
                                             {"emailAddress", caller},
                                             {"role", "owner"}});
        }
        if (!is_workspace(entry.meta)) {
            entry.content.data = content.value_or(std::string());
            entry.meta["size"] = std::to_string(entry.content.data.size());
        }
        store.order_.push_back(id);
        auto& stored = store.files_[id];
        stored = std::move(entry);
        return &stored;
    }

    // Applies writable metadata, the parent changes and new content to a file.
    bool update(Entry& entry, const Json& metadata, const std::optional<std::string>& content,
                const std::string& media_type) {
        // The checks come first, and the parent changes are worked out on a copy, so an update
        // that is refused leaves the entry as it was.
        if (!can_write(store.role_of(entry, caller))) return insufficient(res), false;
        if (metadata.contains("parents")) {
            drive_error(res, 403,
                        "The parents field is not directly writable in update requests. Use the addParents and "
                        "removeParents parameters instead.",
                        "fieldNotWritable");
            return false;
        }
        Json parents = entry.meta.value("parents", Json::array());
        // Removals come before additions, so a move is one request: with parents [F1],
        // removeParents=F1 and addParents=F2 give [F2]. With addParents=F2 alone the list would be
        // [F1, F2], and the size check below answers 403. Adding a parent the file already has
        // changes nothing.
        for (const auto& removed : split_commas(param(req, "removeParents"))) {
            const Json target = resolve(removed);
            parents.erase(std::remove(parents.begin(), parents.end(), target), parents.end());
        }
        Json added = Json::array();
        for (const auto& parent : split_commas(param(req, "addParents"))) added.push_back(resolve(parent));
        Json scratch = Json::object();
        if (!added.empty() && !check_parents(added, scratch)) return false;
        for (const auto& parent : added) {
            if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
        }
        if (parents.size() > 1) {
            drive_error(res, 403, "Increasing the number of parents is not allowed.", "cannotAddParent");
            return false;
        }
        for (const auto& [key, value] : metadata.items()) {
            if (key != "id" && key != "kind" && key != "owners" && key != "size" && key != "driveId") {
                entry.meta[key] = value;
            }
        }
        entry.meta["parents"] = parents;
        if (content) {
            entry.content = Blob{*content, std::nullopt};
            entry.meta["size"] = std::to_string(content->size());
            // The type of the upload applies only when the metadata names none; an explicit
            // mimeType was stored by the loop above.
            if (!metadata.contains("mimeType") && !media_type.empty()) entry.meta["mimeType"] = media_type;
        }
        const std::string now = store.now_text();
        entry.meta["modifiedTime"] = now;
        entry.meta["modifiedByMeTime"] = now;
        // version is a number kept as text. A file from add_file may have none; it then counts as
        // 1, so its first update makes it 2.
        entry.meta["version"] = std::to_string(std::stoll(entry.meta.value("version", "1")) + 1);
        return true;
    }

    // Starts a resumable session: Location names it, the body stays empty.
    void start_session(const Json& metadata, std::optional<std::string> file_id) {
        const std::string id = store.new_id("session-");
        // The session keeps the file's id and not a pointer, because the lock is released until
        // the PUT arrives and the file may be deleted by then. The caller is kept so that the PUT
        // of another user can be turned away.
        FakeDriveStore::Session session{std::move(file_id), metadata, {}, caller};
        for (const auto& [key, value] : req.params) session.query[key] = value;
        // Stored even when the header is absent, as an empty text, because the PUT handler reads
        // this key with at, which throws if it is missing.
        session.query["X-Upload-Content-Type"] = req.get_header_value("X-Upload-Content-Type");
        const std::string path = "/upload/drive/v3/files" + (session.file_id ? "/" + *session.file_id : std::string());
        store.sessions_[id] = std::move(session);
        res.status = 200;
        // base_url_ is called while mutex_ is held, so that callback must not use the store's
        // locking methods.
        res.set_header("Location", store.base_url_() + path + "?uploadType=resumable&upload_id=" + id);
    }
};

void FakeDriveStore::set_endless_pages(EndlessPages mode) {
    std::lock_guard lock(mutex_);
    endless_pages_ = mode;
}

void FakeDriveStore::set_endless_folders(std::size_t children) {
    std::lock_guard lock(mutex_);
    endless_folders_ = children;
}

std::size_t FakeDriveStore::list_calls() const {
    std::lock_guard lock(mutex_);
    return list_calls_;
}

// Gives the token page_answer is to send, or nothing when paging ends normally. FreshTokens yields
// a new one for each page, such as endless-1 and endless-2, which gets past a client that stops at
// a repeated token; SameToken repeats one, which such a client can notice.
std::optional<std::string> FakeDriveStore::endless_token_locked() {
    switch (endless_pages_) {
        case EndlessPages::Off: return std::nullopt;
        case EndlessPages::FreshTokens: return "endless-" + std::to_string(++endless_counter_);
        case EndlessPages::SameToken: return std::string("endless");
    }
    return std::nullopt;
}

// Answers a query that names a parent with newly invented folders: with 2 children, the first call
// gives grown-1 and grown-2, the next grown-3 and grown-4. A client that walks the tree thus finds
// new folders at each level without end. They are not added to files_, so asking for one by its id
// gives 404.
std::optional<std::vector<Json>> FakeDriveStore::endless_folders_locked(const std::string& query) {
    if (endless_folders_ == 0) return std::nullopt;
    const auto parent = quoted_parent(query);
    if (!parent) return std::nullopt;
    std::vector<Json> folders;
    for (std::size_t i = 0; i < endless_folders_; ++i) {
        const std::string id = "grown-" + std::to_string(++endless_counter_);
        folders.push_back(Json{{"kind", "drive#file"}, {"id", id}, {"name", id}, {"mimeType", kFolderMime},
                               {"parents", Json::array({*parent})}, {"trashed", false}});
    }
    return folders;
}

// The handlers capture this, so the store must outlive the time the server serves requests.
void FakeDriveStore::install(httplib::Server& server) {
    install_files(server);
    install_content(server);
    install_permissions(server);
    install_comments(server);
}

void FakeDriveStore::install_files(httplib::Server& server) {
    server.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        std::optional<drive::FileQuery> query;
        try {
            // A query that does not parse is answered here and is not counted in list_calls_.
            if (req.has_param("q")) query.emplace(param(req, "q"));
        } catch (const drive::QueryError&) {
            return invalid_value(res, "q");
        }
        ++list_calls_;
        // Matches the raw q text by substring and sends the prepared body as it is, bypassing
        // access checks, paging and fields. If several texts match, the first in the container's
        // order wins.
        for (const auto& [part, body] : listings_matching_) {
            if (param(req, "q").find(part) == std::string::npos) continue;
            res.status = 200;
            // The lambda holds its own shared_ptr, since it runs after the lock is released and
            // answer_listings_matching may by then have dropped or replaced the body. Each call
            // sends 256 KiB at most, and httplib asks again for the rest.
            res.set_content_provider(body->size(), "application/json; charset=UTF-8",
                                     [body = body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(body->data() + offset, std::min<std::size_t>(length, 256 * 1024));
                                     });
            return;
        }
        if (auto grown = endless_folders_locked(param(req, "q"))) {
            Json body{{"kind", "drive#fileList"}, {"incompleteSearch", false}, {"files", std::move(*grown)}};
            return void(answer_selected(req, res, body, "kind,files(kind,id,name,mimeType)"));
        }
        // Both flags are needed before shared-drive files are listed; with one alone they are left
        // out without an error.
        const bool all_drives = flag(req, "includeItemsFromAllDrives") && flag(req, "supportsAllDrives");
        const std::string drive_id = param(req, "driveId");
        const auto spaces = split_commas(req.has_param("spaces") ? param(req, "spaces") : "drive");
        const bool drive_space = std::find(spaces.begin(), spaces.end(), "drive") != spaces.end();
        // Terms such as 'x' in writers need permissions, which are not in meta, so the callback
        // goes from the metadata's id back to the entry. It runs under the lock held by call and
        // uses holders, which does not lock.
        drive::MatchContext context{call.caller, kRootId, [this](const Json& file, const std::string& role) {
                                        return holders(files_.at(file.at("id").get<std::string>()), role);
                                    }};
        std::vector<Json> found;
        // Walking order_ and not files_ lists files in the order they were added, and order_files,
        // being stable, keeps that order among equals. The access check comes before the query, so
        // no term is evaluated on a file the caller cannot see.
        for (const auto& id : order_) {
            const auto& entry = files_.at(id);
            const bool shared = entry.meta.contains("driveId");
            if (!drive_space || (shared && !all_drives) || !role_of(entry, call.caller)) continue;
            if (!drive_id.empty() && entry.meta.value("driveId", "") != drive_id) continue;
            if (query && !query->matches(entry.meta, context)) continue;
            found.push_back(entry.meta);
        }
        if (req.has_param("orderBy")) {
            try {
                drive::order_files(found, param(req, "orderBy"));
            } catch (const drive::QueryError&) {
                return invalid_value(res, "orderBy");
            }
        }
        page_answer(req, res, "drive#fileList", "files", found, 100, 1000,
                    "nextPageToken,kind,incompleteSearch,files(kind,id,name,mimeType)", endless_token_locked());
    });

    server.Get(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        if (param(req, "alt") == "media") {
            if (is_workspace(entry->meta)) {
                return drive_error(res, 403,
                                   "Only files with binary content can be downloaded. Use Export with Docs Editors "
                                   "files.",
                                   "fileNotDownloadable", "alt");
            }
            return send_blob(res, entry->content, entry->meta.value("mimeType", "application/octet-stream"),
                             generated_sent_);
        }
        answer_selected(req, res, entry->meta, kFileFields);
    });

    server.Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        const auto body = json_body(req, res);
        if (!body) return;
        if (Entry* entry = call.create(*body, std::nullopt, {})) answer_selected(req, res, entry->meta, kFileFields);
    });

    server.Patch(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        // The file is looked up before the body is read, so an unknown id gives 404 even with a
        // malformed body.
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        const auto body = json_body(req, res);
        if (!body) return;
        if (call.update(*entry, *body, std::nullopt, {})) answer_selected(req, res, entry->meta, kFileFields);
    });

    server.Post(R"(/drive/v3/files/([^/]+)/copy)", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* source = call.find(req.matches[1]);
        if (source == nullptr) return;
        if (source->meta.value("mimeType", "") == kFolderMime) {
            return drive_error(res, 403, "This file cannot be copied by the user.", "cannotCopyFile");
        }
        const auto body = json_body(req, res);
        if (!body) return;
        // The copy starts from the source's metadata without the members that belong to one file,
        // then takes the new name and finally the client's members, so a name in the body wins.
        // parents stay, which puts the copy beside its source, and driveId is set again by
        // check_parents from that folder.
        Json metadata = source->meta;
        for (const auto& key : {"id", "createdTime", "modifiedTime", "modifiedByMeTime", "viewedByMeTime",
                                "sharedWithMeTime", "owners", "size", "version", "driveId"}) {
            metadata.erase(key);
        }
        metadata["name"] = "Copy of " + source->meta.value("name", std::string());
        for (const auto& [key, value] : body->items()) metadata[key] = value;
        // Taken by value before create adds an entry to files_, so nothing after that call depends
        // on source.
        const Blob content = source->content;
        auto exports = source->exports;
        Entry* copy = call.create(metadata, content.data, source->meta.value("mimeType", ""));
        if (copy == nullptr) return;
        // create takes plain bytes and cannot know of a generated size, so the whole blob is put
        // in place here and size is written again from it.
        copy->content = content;
        copy->exports = std::move(exports);
        if (!is_workspace(copy->meta)) copy->meta["size"] = std::to_string(content.size());
        answer_selected(req, res, copy->meta, kFileFields);
    });

    server.Delete(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        const auto role = role_of(*entry, call.caller);
        // Asks for more than the right to write: organizer (4) or owner (5). A writer (2) or
        // fileOrganizer (3) can see the file, so the answer is 403 and not 404.
        if (!role || rank_of(*role) < rank_of("organizer")) return insufficient(res);
        // A folder goes with everything below it.
        std::vector<std::string> doomed{entry->meta["id"].get<std::string>()};
        // The list grows while it is walked, which makes this a breadth-first search: with F1
        // holding F2 and F2 holding a file F3, doomed becomes F1, F2, F3. Indexing is needed
        // because push_back can invalidate iterators, and the second search keeps an id from being
        // added twice, so the loop ends even if folders contain each other.
        for (std::size_t i = 0; i < doomed.size(); ++i) {
            for (const auto& id : order_) {
                const auto parents = files_.at(id).meta.value("parents", Json::array());
                if (std::find(parents.begin(), parents.end(), Json(doomed[i])) != parents.end() &&
                    std::find(doomed.begin(), doomed.end(), id) == doomed.end()) {
                    doomed.push_back(id);
                }
            }
        }
        // Erased in a second step, since the search above looks up each id of order_ with
        // files_.at. Once the loop has run, entry no longer points to a stored file and must not
        // be used.
        for (const auto& id : doomed) {
            files_.erase(id);
            order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
        }
        res.status = 204;
    });
}

void FakeDriveStore::install_content(httplib::Server& server) {
    // Uploads: uploadType=media, multipart or resumable, for a new file or an update.
    const auto upload = [this](const httplib::Request& req, httplib::Response& res, bool is_update) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* target = nullptr;
        if (is_update && (target = call.find(req.matches[1])) == nullptr) return;
        const std::string type = param(req, "uploadType");
        Json metadata = Json::object();
        std::string media;
        std::string media_type;
        if (type == "media") {
            media = req.body;
            media_type = req.get_header_value("Content-Type");
        } else if (type == "multipart") {
            auto parts = parse_related(req);
            if (!parts) return drive_error(res, 400, "Malformed multipart body.", "badContent");
            metadata = std::move(parts->metadata);
            media = std::move(parts->media);
            media_type = std::move(parts->media_type);
        } else if (type == "resumable") {
            const auto body = json_body(req, res);
            if (!body) return;
            // A resumable start only records the metadata: no file is created or changed yet, and
            // the right to write is checked when the bytes arrive.
            return call.start_session(*body, target ? std::optional<std::string>(target->meta["id"]) : std::nullopt);
        } else {
            return invalid_value(res, "uploadType");
        }
        Entry* entry = target;
        if (is_update) {
            if (!call.update(*target, metadata, media, media_type)) return;
        } else if ((entry = call.create(metadata, media, media_type)) == nullptr) {
            return;
        }
        answer_selected(req, res, entry->meta, kFileFields);
    };
    // upload is captured by value because the local variable is gone once install_content returns,
    // while the handlers live on.
    server.Post("/upload/drive/v3/files",
                [upload](const httplib::Request& req, httplib::Response& res) { upload(req, res, false); });
    server.Patch(R"(/upload/drive/v3/files/([^/]+))",
                 [upload](const httplib::Request& req, httplib::Response& res) { upload(req, res, true); });

    // The bytes of a resumable session, in one PUT.
    const auto finish = [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        const auto it = sessions_.find(param(req, "upload_id"));
        // A session opened by another caller is reported just like an unknown one.
        if (it == sessions_.end() || it->second.caller != call.caller) {
            return drive_error(res, 404, "Not Found", "notFound", "upload_id");
        }
        // Copied before erase, which invalidates the iterator. The session is gone before the
        // upload is applied, so it serves one PUT, and an upload refused after this point needs a
        // new session.
        const Session session = it->second;
        sessions_.erase(it);
        std::string media_type = session.query.at("X-Upload-Content-Type");
        if (media_type.empty()) media_type = req.get_header_value("Content-Type");
        Entry* entry = nullptr;
        if (session.file_id) {
            entry = call.find(*session.file_id);
            if (entry == nullptr || !call.update(*entry, session.metadata, req.body, media_type)) return;
        } else if ((entry = call.create(session.metadata, req.body, media_type)) == nullptr) {
            return;
        }
        // The selection comes from the request that opened the session, whose parameters
        // start_session kept, and not from the PUT.
        const auto fields = session.query.find("fields");
        try {
            send_json(res, 200, drive::select_fields(entry->meta, fields == session.query.end() ? kFileFields
                                                                                              : fields->second));
        } catch (const drive::QueryError&) {
            invalid_value(res, "fields");
        }
    };
    server.Put("/upload/drive/v3/files", finish);
    server.Put(R"(/upload/drive/v3/files/([^/]+))", finish);

    server.Get(R"(/drive/v3/files/([^/]+)/export)", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        if (!req.has_param("mimeType")) return drive_error(res, 400, "Required parameter: mimeType", "required", "mimeType");
        if (!is_workspace(entry->meta)) {
            return drive_error(res, 403, "Export only supports Docs Editors files.", "fileNotExportable");
        }
        const std::string mime = param(req, "mimeType");
        const auto it = entry->exports.find(mime);
        if (it == entry->exports.end()) {
            return drive_error(res, 400, "The requested conversion is not supported.", "badRequest", "convertTo");
        }
        // The blob's size is compared, so a generated export reaches this limit without holding
        // the bytes. One exactly at the limit still passes.
        if (it->second.size() > kExportLimit) {
            return drive_error(res, 403, "This file is too large to be exported.", "exportSizeLimitExceeded");
        }
        send_blob(res, it->second, mime, generated_sent_);
    });

    server.Get(R"(/drive/v3/files/([^/]+)/revisions/([^/]+))",
               [this](const httplib::Request& req, httplib::Response& res) {
                   DriveRequest call(*this, req, res);
                   if (!call.begin()) return;
                   Entry* entry = call.find(req.matches[1]);
                   if (entry == nullptr) return;
                   const std::string revision = req.matches[2];
                   const auto it = entry->revisions.find(revision);
                   if (it == entry->revisions.end()) {
                       return drive_error(res, 404, "Revision not found: " + revision + ".", "notFound",
                                          "revisionId");
                   }
                   if (param(req, "alt") == "media") {
                       return send_blob(res, it->second, "application/octet-stream", generated_sent_);
                   }
                   answer_selected(req, res,
                                   Json{{"kind", "drive#revision"},
                                        {"id", revision},
                                        {"mimeType", entry->meta.value("mimeType", "")},
                                        {"size", std::to_string(it->second.size())}},
                                   "kind,id,mimeType");
               });
}

void FakeDriveStore::install_permissions(httplib::Server& server) {
    server.Get(R"(/drive/v3/files/([^/]+)/permissions)", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        // The fallback page size is one more than the number of permissions, so a request without
        // pageSize gets them all on one page; a pageSize that is given is still held to 100.
        page_answer(req, res, "drive#permissionList", "permissions", entry->permissions,
                    entry->permissions.size() + 1, 100, "nextPageToken,kind,permissions(kind,id,type,role)",
                    endless_token_locked());
    });

    // The file and the permission a request names, or nulls once the refusal is answered.
    const auto open_permission = [this](DriveRequest& call, bool to_change) -> std::pair<Entry*, Json*> {
        Entry* entry = call.find(call.req.matches[1]);
        if (entry == nullptr) return {nullptr, nullptr};
        // The right to write is checked before the permission is looked up, so a reader gets 403
        // whether or not that id exists.
        if (to_change && !can_write(role_of(*entry, call.caller))) {
            insufficient(call.res);
            return {nullptr, nullptr};
        }
        const std::string id = call.req.matches[2];
        for (auto& permission : entry->permissions) {
            // The second pointer goes into the entry's vector and stays valid only until a
            // permission is added or removed.
            if (permission.value("id", "") == id) return {entry, &permission};
        }
        drive_error(call.res, 404, "Permission not found: " + id + ".", "notFound", "permissionId");
        return {nullptr, nullptr};
    };

    server.Get(R"(/drive/v3/files/([^/]+)/permissions/([^/]+))",
               [this, open_permission](const httplib::Request& req, httplib::Response& res) {
                   DriveRequest call(*this, req, res);
                   if (!call.begin()) return;
                   const auto [entry, permission] = open_permission(call, false);
                   if (permission == nullptr) return;
                   answer_selected(req, res, *permission, kPermissionFields);
               });

    server.Post(R"(/drive/v3/files/([^/]+)/permissions)", [this](const httplib::Request& req, httplib::Response& res) {
        DriveRequest call(*this, req, res);
        if (!call.begin()) return;
        Entry* entry = call.find(req.matches[1]);
        if (entry == nullptr) return;
        if (!can_write(role_of(*entry, call.caller))) return insufficient(res);
        const auto body = json_body(req, res);
        if (!body) return;
        // The checks on the body all come before the push_back below, so a refused request leaves
        // the permissions unchanged. Their order decides which error a body with several mistakes
        // gets: missing role, missing type, unknown role, unknown type, then the address or domain
        // that the type requires.
        const std::string role = body->value("role", "");
        const std::string type = body->value("type", "");
        if (role.empty()) return drive_error(res, 400, "The permission role field is required.", "required", "permission.role");
        if (type.empty()) return drive_error(res, 400, "The permission type field is required.", "required", "permission.type");
        if (rank_of(role) < 0) return invalid_value(res, "permission.role");
        if (type != "user" && type != "group" && type != "domain" && type != "anyone") {
            return invalid_value(res, "permission.type");
        }
        if ((type == "user" || type == "group") && body->value("emailAddress", "").empty()) {
            return drive_error(res, 400, "The permission email address field is required.", "required",
                               "permission.emailAddress");
        }
        if (type == "domain" && body->value("domain", "").empty()) {
            return drive_error(res, 400, "The permission domain field is required.", "required", "permission.domain");
        }
        if (refuses_owner_without_transfer(req, res, role)) return;
        // Only an explicit wish for a mail is refused; sendNotificationEmail=false passes for
        // domain and anyone.
        if (req.has_param("sendNotificationEmail") && (type == "domain" || type == "anyone")) {
            if (flag(req, "sendNotificationEmail")) {
                return drive_error(res, 400, "Notification emails can only be sent to users or groups.",
                                   "invalidSharingRequest");
            }
        }
        // A permission for anyone gets the fixed id anyoneWithLink, so a client can address it
        // without listing first; the other types get a newly drawn one.
        Json permission{{"kind", "drive#permission"},
                        {"id", type == "anyone" ? std::string("anyoneWithLink") : new_id("perm-")},
                        {"type", type},
                        {"role", role}};
        for (const char* key : {"emailAddress", "domain", "allowFileDiscovery", "expirationTime", "view"}) {
            if (body->contains(key)) permission[key] = (*body)[key];
        }
        permission["deleted"] = false;
        permission["pendingOwner"] = false;
        entry->permissions.push_back(permission);
        answer_selected(req, res, permission, kPermissionFields);
    });

    server.Patch(R"(/drive/v3/files/([^/]+)/permissions/([^/]+))",
                 [open_permission, this](const httplib::Request& req, httplib::Response& res) {
                     DriveRequest call(*this, req, res);
                     if (!call.begin()) return;
                     const auto [entry, permission] = open_permission(call, true);
                     if (permission == nullptr) return;
                     const auto body = json_body(req, res);
                     if (!body) return;
                     if (body->contains("role")) {
                         // The role is checked before anything is written, so a refused one leaves
                         // the permission as it was.
                         const std::string role = body->value("role", "");
                         if (rank_of(role) < 0) return invalid_value(res, "permission.role");
                         if (refuses_owner_without_transfer(req, res, role)) return;
                         (*permission)["role"] = role;
                     }
                     if (body->contains("expirationTime")) (*permission)["expirationTime"] = (*body)["expirationTime"];
                     // Runs after the assignment, so removeExpiration wins over an expirationTime
                     // in the same request.
                     if (flag(req, "removeExpiration")) permission->erase("expirationTime");
                     answer_selected(req, res, *permission, kPermissionFields);
                 });

    server.Delete(R"(/drive/v3/files/([^/]+)/permissions/([^/]+))",
                  [open_permission, this](const httplib::Request& req, httplib::Response& res) {
                      DriveRequest call(*this, req, res);
                      if (!call.begin()) return;
                      const auto [entry, permission] = open_permission(call, true);
                      if (permission == nullptr) return;
                      if (permission->value("role", "") == "owner") {
                          return drive_error(res, 403, "The owner of a file cannot be removed.",
                                             "cannotRemoveOwner");
                      }
                      // The id is copied from the request and not read through permission, since
                      // erase_if moves elements of the vector while it is still comparing.
                      const std::string id = req.matches[2];
                      std::erase_if(entry->permissions, [&](const Json& p) { return p.value("id", "") == id; });
                      res.status = 204;
                  });
}

void FakeDriveStore::install_comments(httplib::Server& server) {
    // The comment methods have no default selection: without fields they answer 400. That is why
    // the default_fields argument of the page_answer calls below is not used.
    const auto require_fields = [](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("fields")) return true;
        drive_error(res, 400, "The 'fields' parameter is required for this method.", "required", "fields");
        return false;
    };
    server.Get(R"(/drive/v3/files/([^/]+)/comments)",
               [this, require_fields](const httplib::Request& req, httplib::Response& res) {
                   DriveRequest call(*this, req, res);
                   if (!call.begin()) return;
                   Entry* entry = call.find(req.matches[1]);
                   if (entry == nullptr || !require_fields(req, res)) return;
                   const std::string since = param(req, "startModifiedTime");
                   std::vector<Json> comments;
                   for (const auto& comment : entry->comments) {
                       if (comment.value("deleted", false) && !flag(req, "includeDeleted")) continue;
                       // A text comparison, which holds while both times have the layout of
                       // now_text. A comment modified exactly at since is kept.
                       if (!since.empty() && comment.value("modifiedTime", "") < since) continue;
                       comments.push_back(comment);
                   }
                   page_answer(req, res, "drive#commentList", "comments", comments, 20, 100, "",
                               endless_token_locked());
               });
    server.Get(R"(/drive/v3/files/([^/]+)/comments/([^/]+)/replies)",
               [this, require_fields](const httplib::Request& req, httplib::Response& res) {
                   DriveRequest call(*this, req, res);
                   if (!call.begin()) return;
                   Entry* entry = call.find(req.matches[1]);
                   if (entry == nullptr || !require_fields(req, res)) return;
                   const std::string id = req.matches[2];
                   for (const auto& comment : entry->comments) {
                       if (comment.value("id", "") != id) continue;
                       std::vector<Json> replies;
                       // Replies are not entries of their own but a list within the comment; a
                       // comment without that list gives an empty page and not a 404.
                       for (const auto& reply : comment.value("replies", Json::array())) replies.push_back(reply);
                       page_answer(req, res, "drive#replyList", "replies", replies, 20, 100, "",
                                   endless_token_locked());
                       return;
                   }
                   drive_error(res, 404, "Comment not found: " + id + ".", "notFound", "commentId");
               });
}

}  // namespace vesk_test
