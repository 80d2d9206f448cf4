#include "vesk_server_plugins/code_interpreter/helper/records_csv.hpp"

#include <algorithm>

namespace vesk_server_plugins::code_interpreter::helper {
namespace {

using vesk_core::Json;

std::string cell_text(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += "\"\"";
        else out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string records_to_csv(const std::vector<handler::model::JsonObject>& records) {
    std::vector<std::string> columns;
    for (const auto& record : records) {
        for (const auto& [key, value] : record.value.items()) {
            if (std::find(columns.begin(), columns.end(), key) == columns.end()) columns.push_back(key);
        }
    }
    std::string out;
    // Separator and cell are appended apart: `(i ? "," : "") + cell` made GCC see an insert of
    // unbounded length (-Wstringop-overflow in a Release build).
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ',';
        out += csv_cell(columns[i]);
    }
    out += "\n";
    for (const auto& record : records) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto found = record.value.find(columns[i]);
            if (i) out += ',';
            out += csv_cell(found == record.value.end() ? std::string() : cell_text(*found));
        }
        out += "\n";
    }
    return out;
}

}  // namespace vesk_server_plugins::code_interpreter::helper
