#include "vesk_server_plugins/google_docs/helper/copy_content/answer_index.hpp"

#include <string>

#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

int answer_index(const vesk_core::Json& item, const char* name) {
    if (!item.is_object()) return 0;
    const auto it = item.find(name);
    if (it == item.end() || !it->is_number_integer()) return 0;
    const bool in_range = it->is_number_unsigned() ? it->get<std::uint64_t>() <= DOCS_MAX_ANSWER_INDEX
                                                   : it->get<std::int64_t>() >= 0 &&
                                                         it->get<std::int64_t>() <= DOCS_MAX_ANSWER_INDEX;
    if (!in_range) throw DocsAnswerError("Google Docs answered an index out of range: '" + std::string(name) + "'.");
    return static_cast<int>(it->get<std::int64_t>());
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
