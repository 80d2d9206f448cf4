#include "vesk_server_plugins/google_drive/helper/recent_files.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "vesk_core/helpers/json_tree_cost.hpp"

namespace vesk_server_plugins::google_drive::helper {
namespace {

using vesk_core::Json;

constexpr const char* kRecentQuery = "trashed = false and mimeType != 'application/vnd.google-apps.folder'";

// The non-empty text of a file's member, or none.
std::string_view member_text(const Json& file, std::string_view name) {
    const auto it = file.find(std::string(name));
    if (it == file.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

Json listing_params(TimestampField field) {
    Json params = Json::object();
    params["orderBy"] = std::string(timestamp_field_name(field)) + " desc";
    params["q"] = kRecentQuery;
    params["fields"] = "*";
    return params;
}

// Files in first-met order, by id; a repeated id keeps its place and takes the later record.
struct FilesById {
    std::vector<std::string> order;
    std::vector<Json> records;
    std::unordered_map<std::string, std::size_t> index;

    void put(const std::string& id, Json record) {
        const auto [found, added] = index.try_emplace(id, records.size());
        if (!added) {
            records[found->second] = std::move(record);
            return;
        }
        order.push_back(id);
        records.push_back(std::move(record));
    }
};

FilesById files_touched_since(const services::GoogleDriveFileService& service, TimestampField field,
                              const std::string& threshold) {
    FilesById found;
    const std::string_view name = timestamp_field_name(field);
    auto pages = service.list_files_iterate(listing_params(field), RECENT_FILES_MAX_PAGES);
    for (const Json& page : pages) {
        const auto files = page.find("files");
        if (files == page.end() || !files->is_array()) continue;
        for (const Json& file : *files) {
            const std::string_view time = member_text(file, name);
            if (time.empty()) continue;
            if (time < threshold) return found;
            const std::string_view id = member_text(file, "id");
            pages.keep(vesk_core::helpers::json_tree_bytes(file));
            found.put(std::string(id), file);
        }
    }
    return found;
}

std::string_view sort_key(const Json& file) {
    const std::string_view modified = member_text(file, "modifiedByMeTime");
    const std::string_view viewed = member_text(file, "viewedByMeTime");
    return std::max(modified, viewed);
}

}  // namespace

std::string_view timestamp_field_name(TimestampField field) {
    return field == TimestampField::MODIFIED_BY_ME_TIME ? "modifiedByMeTime" : "viewedByMeTime";
}

std::string yesterday_threshold(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto instant = time_point_cast<microseconds>(now - hours(24));
    const auto seconds_part = floor<seconds>(instant);
    const auto micros = (instant - seconds_part).count();
    const std::time_t as_time = system_clock::to_time_t(seconds_part);
    std::tm utc{};
    gmtime_r(&as_time, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string out(text, length);
    if (micros != 0) {
        char fraction[24];  // room for any long long, so the compiler sees no truncation
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        out += fraction;
    }
    out += 'Z';
    return out;
}

Json recent_files_since(const services::GoogleDriveFileService& service, const std::string& threshold) {
    FilesById merged = files_touched_since(service, TimestampField::MODIFIED_BY_ME_TIME, threshold);
    FilesById viewed = files_touched_since(service, TimestampField::VIEWED_BY_ME_TIME, threshold);
    for (std::size_t i = 0; i < viewed.order.size(); ++i) merged.put(viewed.order[i], std::move(viewed.records[i]));

    std::stable_sort(merged.records.begin(), merged.records.end(),
                     [](const Json& left, const Json& right) { return sort_key(left) > sort_key(right); });
    Json out = Json::array();
    for (auto& record : merged.records) out.push_back(std::move(record));
    return out;
}

Json recent_files(const services::GoogleDriveFileService& service) {
    return recent_files_since(service, yesterday_threshold(std::chrono::system_clock::now()));
}

}  // namespace vesk_server_plugins::google_drive::helper
