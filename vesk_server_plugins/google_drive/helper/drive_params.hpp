#pragma once
// Building Drive parameter maps from request fields: an absent field becomes null (the
// wrapper drops it), a set one its value, so false, 0 and "" are sent.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::google_drive::helper {

template <class T>
vesk_core::Json param(const std::optional<T>& value) {
    if (!value) return nullptr;
    if constexpr (std::is_enum_v<T>) {
        return std::string(handler::model::enum_text(*value));
    } else {
        return *value;
    }
}

// What a call that answers a file asks Drive to put in it: the permissions of the
// requested view, the requested labels and every field.
template <class Request>
void ask_for_whole_file(vesk_core::Json& params, const Request& request) {
    params["includePermissionsForView"] = param(request.include_permissions_for_view);
    params["includeLabels"] = param(request.include_labels);
    params["fields"] = "*";
}

// Whether an optional text is set and not empty: the rule for optional body members.
inline bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace vesk_server_plugins::google_drive::helper
