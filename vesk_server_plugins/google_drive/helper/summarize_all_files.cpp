#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"

#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_core/threading/count_budget.hpp"
#include "vesk_server_plugins/common/kept_failure.hpp"
#include "vesk_server_plugins/common/mimetypes.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/helper/account_email.hpp"
#include "vesk_server_plugins/google_drive/utils/drive_query.hpp"
#include "vesk_server_plugins/google_drive/utils/folder_walk_limits.hpp"

namespace vesk_server_plugins::google_drive::helper {

using vesk_core::Json;
using common::MimeTypes;

namespace {

constexpr std::string_view kDocuments = "documents";
constexpr std::string_view kSpreadsheets = "spreadsheets";
constexpr std::string_view kPresentations = "presentations";
constexpr std::string_view kFormsAndTemplates = "forms_and_templates";
constexpr std::string_view kOthers = "others";
constexpr std::string_view kDrive = "Google Drive";

std::vector<std::pair<std::string_view, std::string_view>> build_file_type_table() {
    const std::pair<const common::MimeType*, std::string_view> rows[] = {
        {&MimeTypes::GOOGLE_DOCS, kDocuments},
        {&MimeTypes::DOC, kDocuments},
        {&MimeTypes::DOCX, kDocuments},
        {&MimeTypes::ODT, kDocuments},
        {&MimeTypes::TXT, kDocuments},
        {&MimeTypes::RTF, kDocuments},
        {&MimeTypes::PDF, kDocuments},
        {&MimeTypes::MARKDOWN, kDocuments},
        {&MimeTypes::MD, kDocuments},
        {&MimeTypes::GOOGLE_SPREADSHEET, kSpreadsheets},
        {&MimeTypes::XLS, kSpreadsheets},
        {&MimeTypes::XLSX, kSpreadsheets},
        {&MimeTypes::ODS, kSpreadsheets},
        {&MimeTypes::CSV, kSpreadsheets},
        {&MimeTypes::GOOGLE_SLIDE, kPresentations},
        {&MimeTypes::PPT, kPresentations},
        {&MimeTypes::PPTX, kPresentations},
        {&MimeTypes::ODP, kPresentations},
        {&MimeTypes::GOOGLE_FORM, kFormsAndTemplates},
        {&MimeTypes::DOTX, kFormsAndTemplates},
        {&MimeTypes::XLTX, kFormsAndTemplates},
    };
    std::vector<std::pair<std::string_view, std::string_view>> table;
    for (const auto& [type, category] : rows) {
        bool present = false;
        for (auto& entry : table) {
            if (entry.first == type->value()) {
                entry.second = category;  // a repeated key keeps its place and takes the later value
                present = true;
            }
        }
        if (!present) table.emplace_back(type->value(), category);
    }
    return table;
}

const std::unordered_map<std::string_view, std::string_view>& file_type_index() {
    static const std::unordered_map<std::string_view, std::string_view> index(MIMETYPE_TO_FILE_TYPE().begin(),
                                                                             MIMETYPE_TO_FILE_TYPE().end());
    return index;
}

// The first parent of the first item at the top of My Drive is the root's id.
std::optional<std::string> root_folder_id(const services::GoogleDriveFileService& files) {
    const Json page = files.list_files(Json{{"q", "'root' in parents"}, {"spaces", "drive"}, {"fields", "files(parents)"}});
    const Json* listed = vesk_core::helpers::answered_optional_list(page, "files", kDrive, "the root lookup");
    if (listed == nullptr || listed->empty()) return std::nullopt;
    const Json& first = listed->front();
    const auto parents = first.find("parents");
    if (parents == first.end() || !parents->is_array() || parents->empty() || !parents->front().is_string()) {
        return std::nullopt;
    }
    auto id = parents->front().get<std::string>();
    if (id.empty()) return std::nullopt;
    return id;
}

// Hands each sub-folder's id to `take` as its page arrives.
template <class Take>
void for_each_child_folder(const std::string& folder_id, const services::GoogleDriveFileService& files, Take&& take) {
    auto pages = files.list_files_iterate(
        Json{{"q", utils::drive_query_literal(folder_id) +
                       " in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false"},
             {"spaces", "drive"},
             {"fields", "nextPageToken, kind, incompleteSearch, files(id)"}});
    for (const Json& page : pages) {
        const Json* listed = vesk_core::helpers::answered_optional_list(page, "files", kDrive, "a page of a folder listing");
        if (listed == nullptr) continue;
        for (const Json& folder : *listed) {
            const std::string& id = vesk_core::helpers::answered_text(folder, "id", kDrive, "a folder of a folder listing");
            pages.keep(sizeof(std::string) + id.size());  // the walk keeps every folder's id
            take(id);
        }
    }
}

// Breadth first from the root. A folder already in the set is not listed again: its
// children are already queued, and a folder met twice (several parents, or a folder
// that is its own descendant) would otherwise be listed once per path, or forever.
std::unordered_set<std::string> my_drive_folder_ids(const services::GoogleDriveFileService& files) {
    std::unordered_set<std::string> folders;
    const auto root = root_folder_id(files);
    if (!root) return folders;
    utils::FolderWalkLimits limits;
    limits.meet(0);
    std::deque<std::pair<std::string, std::size_t>> queue{{*root, 0}};  // a folder and its depth
    folders.insert(*root);
    while (!queue.empty()) {
        const auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        for_each_child_folder(folder, files, [&, depth = depth](std::string child) {
            if (!folders.insert(child).second) return;
            limits.meet(depth + 1);
            queue.emplace_back(std::move(child), depth + 1);
        });
    }
    return folders;
}

Json count_files_by_type(const services::GoogleDriveFileService& files) {
    const auto my_drive = my_drive_folder_ids(files);
    Json all = Json::object();
    Json shared_with_me = Json::object();
    Json in_my_drive = Json::object();
    auto pages = files.list_files_iterate(Json{{"q", "trashed = false and mimeType != 'application/vnd.google-apps.folder'"},
                                               {"spaces", "drive"},
                                               {"pageSize", 100},
                                               {"fields", "nextPageToken, kind, incompleteSearch, files(mimeType, parents)"}},
                                          DRIVE_FILE_COUNT_MAX_PAGES);
    for (const Json& page : pages) {
        const Json* listed = vesk_core::helpers::answered_optional_list(page, "files", kDrive, "a page of the file listing");
        if (listed == nullptr) continue;
        for (const Json& file : *listed) {
            const std::string* mime =
                vesk_core::helpers::answered_optional_text(file, "mimeType", kDrive, "a file of the file listing");
            const std::string_view category = get_file_type_category(mime != nullptr ? *mime : std::string_view{});
            add_file_type_count(all, category);
            const auto parents = file.find("parents");
            const bool mine = parents != file.end() && parents->is_array() && !parents->empty() &&
                              parents->front().is_string() &&
                              my_drive.count(parents->front().get_ref<const std::string&>()) > 0;
            add_file_type_count(mine ? in_my_drive : shared_with_me, category);
        }
    }
    return Json{{"total_all_files", std::move(all)},
                {"total_shared_with_me_files", std::move(shared_with_me)},
                {"total_my_drive_files", std::move(in_my_drive)}};
}

Json still_processing_answer() {
    return Json{{"is_processing", true},
                {"total_all_files", Json::object()},
                {"total_my_drive_files", Json::object()},
                {"total_shared_with_me_files", Json::object()}};
}

void count_in_background(const services::GoogleDriveFileService& files, const vesk_core::cache::CacheService& cache,
                         const std::string& key, const vesk_core::ConfigService* config) {
    try {
        cache.set(key, count_files_by_type(files).dump(), GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_CACHE_TTL);
    } catch (...) {
        // No partial result: a limit's failure is kept for a while, any other lets the next
        // request start a new count. The error goes on to the background runner, which logs it.
        common::keep_or_forget_count(cache, key, std::current_exception(), config);
        throw;
    }
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& MIMETYPE_TO_FILE_TYPE() {
    static const auto table = build_file_type_table();
    return table;
}

void add_file_type_count(Json& counts, std::string_view category, long long count) {
    const std::string name(category);
    if (counts.contains(name)) {
        long long sum = 0;
        if (__builtin_add_overflow(counts[name].get<long long>(), count, &sum)) {
            throw vesk_core::InternalError("The " + name + " file count passed the largest count.");
        }
        counts[name] = sum;
    } else {
        counts[name] = count;
    }
}

std::string_view get_file_type_category(std::string_view mime_type) {
    const auto& index = file_type_index();
    const auto found = index.find(mime_type);
    return found == index.end() ? kOthers : found->second;
}

Json summarize_total_files_by_type(const services::GoogleDriveFileService& file_service,
                                   const google::services::GoogleUserInfoService& user_info_service,
                                   std::shared_ptr<vesk_core::cache::CacheService> cache_service,
                                   vesk_core::http::BackgroundTasks* background_tasks,
                                   std::shared_ptr<const vesk_core::ConfigService> config) {
    if (!cache_service || background_tasks == nullptr) {
        throw vesk_core::ValueError("cache_service and background_tasks are required");
    }
    std::string key(GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_CACHE_KEY);
    key.append("_").append(account_email(user_info_service));

    if (const auto cached = cache_service->get(key); cached && !cached->empty()) {
        if (*cached == GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_PROCESSING_VALUE) return still_processing_answer();
        if (const auto failure = common::kept_failure_of(*cached)) common::answer_kept_failure(*failure);
        return Json::parse(*cached);
    }
    cache_service->set(key, std::string(GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_PROCESSING_VALUE),
                       GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_CACHE_TTL);
    background_tasks->add_task([files = file_service, cache = std::move(cache_service), key, config = std::move(config),
                                budget = vesk_core::threading::count_budget(DRIVE_FILE_COUNT_MAX_REQUESTS)] {
        const vesk_core::threading::CallBudgetScope within_the_count(budget);
        count_in_background(files, *cache, key, config.get());
    });
    return still_processing_answer();
}

}  // namespace vesk_server_plugins::google_drive::helper
