#include "vesk_core/redaction/json_without_secrets.hpp"

#include <vector>

#include "vesk_core/redaction/without_secrets.hpp"

namespace vesk_core::redaction {

void hide_secrets_in(Json& value) {
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* at = pending.back();
        pending.pop_back();
        if (at->is_string()) {
            auto& text = at->get_ref<std::string&>();
            if (auto hidden = secrets_hidden(text)) text = std::move(*hidden);
        } else if (at->is_structured()) {
            for (auto& child : *at) pending.push_back(&child);
        }
    }
}

}  // namespace vesk_core::redaction
