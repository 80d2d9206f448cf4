#pragma once
// A task call that has not run yet: the task's name with positional and keyword JSON
// arguments. Arguments travel as JSON text and are never reparsed into other types, so
// a date-time given as text arrives as that same text, zone or no zone.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::tasks {

struct Signature {
    std::string task;
    Json args = Json::array();
    Json kwargs = Json::object();
};

inline Signature signature(std::string task, Json args = Json::array(), Json kwargs = Json::object()) {
    return Signature{std::move(task), std::move(args), std::move(kwargs)};
}

}  // namespace vesk_core::tasks
