#include "vesk_server_plugins/code_interpreter/helper/file_types.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace vesk_server_plugins::code_interpreter::helper {
namespace {

constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"png", "image/png"},          {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},          {"bmp", "image/bmp"},       {"webp", "image/webp"},
    {"svg", "image/svg+xml"},      {"tif", "image/tiff"},      {"tiff", "image/tiff"},
    {"ico", "image/x-icon"},       {"csv", "text/csv"},        {"tsv", "text/tab-separated-values"},
    {"txt", "text/plain"},         {"log", "text/plain"},      {"md", "text/markdown"},
    {"html", "text/html"},         {"htm", "text/html"},       {"css", "text/css"},
    {"xml", "application/xml"},    {"json", "application/json"}, {"py", "text/x-python"},
    {"js", "text/javascript"},     {"pdf", "application/pdf"}, {"zip", "application/zip"},
    {"gz", "application/gzip"},    {"tar", "application/x-tar"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"parquet", "application/vnd.apache.parquet"},
    {"mp3", "audio/mpeg"},         {"wav", "audio/wav"},       {"mp4", "video/mp4"},
};

}  // namespace

std::string get_mime_type_from_filename(const std::string& filename) {
    const auto dot = filename.rfind('.');
    if (dot == std::string::npos || dot + 1 == filename.size()) return "application/octet-stream";
    std::string extension = filename.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kTypes) {
        if (known == extension) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace vesk_server_plugins::code_interpreter::helper
