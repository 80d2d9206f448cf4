#pragma once
// A walk over every string of a JSON value, at any depth, for the texts an outside answer
// nests (an error list's messages, their extensions). The walk keeps its own list of what
// is left, so no depth of an outside answer reaches the stack.
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

// Calls `visit(std::string&)` on every string in `value`; members' names are not visited.
template <class Visit>
void for_each_string(Json& value, Visit&& visit) {
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* at = pending.back();
        pending.pop_back();
        if (at->is_string()) {
            visit(at->get_ref<std::string&>());
        } else if (at->is_structured()) {
            for (auto& child : *at) pending.push_back(&child);
        }
    }
}

}  // namespace vesk_core::helpers
