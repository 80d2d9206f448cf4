#include "vesk_core/helpers/answer_members.hpp"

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

bool answered_bool(const Json& record, std::string_view member, std::string_view service,
                   std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || !value->is_boolean()) refuse(service, record_name, "a boolean", member);
    return value->get<bool>();
}

const std::string* answered_optional_text(const Json& record, std::string_view member, std::string_view service,
                                          std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || value->is_null()) return nullptr;
    if (!value->is_string()) refuse(service, record_name, "a text", member);
    return &value->get_ref<const std::string&>();
}

const Json* answered_optional_list(const Json& record, std::string_view member, std::string_view service,
                                   std::string_view record_name) {
    const Json* value = member_of(record, member);
    if (value == nullptr || value->is_null()) return nullptr;
    if (!value->is_array()) refuse(service, record_name, "a list", member);
    return value;
}

}  // namespace vesk_core::helpers
