// The helpers write_json_value and writes_snake_keys call, kept out of the model header.
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"

namespace vesk_server_plugins::handler::model::detail {

bool is_snake_key(std::string_view key) noexcept { return vesk_core::helpers::is_snake_case_already(key); }

void append_json_string(std::string& out, std::string_view text) { vesk_core::helpers::append_json_string(out, text); }

std::vector<std::string> written_keys(const ModelInfo& info) {
    std::vector<std::string> keys;
    keys.reserve(info.fields.size());
    for (const auto& field : info.fields) {
        std::string key;
        vesk_core::helpers::append_json_string(key, field.name);
        key.push_back(':');
        keys.push_back(std::move(key));
    }
    return keys;
}

void append_json_of(std::string& out, const Json& value) { vesk_core::helpers::append_json_text(out, value); }

}  // namespace vesk_server_plugins::handler::model::detail
