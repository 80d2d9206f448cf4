#include "vesk_core/helpers/answer_members.hpp"

#include <limits>

#include "vesk_core/exception.hpp"

namespace vesk_core::helpers {

namespace {

const Json* member_of(const Json& record, std::string_view member) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(std::string(member));
    return it == record.end() ? nullptr : &*it;
}

[[noreturn]] void refuse(std::string_view service, std::string_view record_name, std::string_view kind,
                         std::string_view member) {
    throw OutsideAnswerError(std::string(service) + " answered " + std::string(record_name) + " without " +
                             std::string(kind) + " '" + std::string(member) + "'.");
}

}  // namespace

const std::string& answered_text(const Json& record, std::string_view member, std::string_view service,
                                 std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || !value->is_string()) refuse(service, record_name, "a text", member);
    return value->get_ref<const std::string&>();
}

const Json& answered_list(const Json& record, std::string_view member, std::string_view service,
                          std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || !value->is_array()) refuse(service, record_name, "a list", member);
    return *value;
}

const Json& answered_object(const Json& record, std::string_view member, std::string_view service,
                            std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || !value->is_object()) refuse(service, record_name, "an object", member);
    return *value;
}

bool answered_bool(const Json& record, std::string_view member, std::string_view service,
                   std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || !value->is_boolean()) refuse(service, record_name, "a boolean", member);
    return value->get<bool>();
}

std::int64_t answered_count(const Json& record, std::string_view member, std::string_view service,
                            std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value != nullptr && value->is_number_integer()) {
        if (!value->is_number_unsigned()) return value->get<std::int64_t>();
        const auto unsigned_value = value->get<std::uint64_t>();
        if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(unsigned_value);
    }
    refuse(service, record_name, "a whole number", member);
}

}  // namespace vesk_core::helpers
