#pragma once
// The user's own record as the /userinfo route answers it. Members the service sends
// beyond these are dropped.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::ketari::response {

struct Employee {
    std::string id;
    std::string name;

    static constexpr const char* model_name = "Employee";
    static constexpr const char* model_description = "Ketari employee response.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Employee::id, "id").description("The ID of the employee."),
        handler::model::field(&Employee::name, "name").description("The name of the employee."));
};

struct Role {
    std::string id;
    std::string name;
    bool active = false;

    static constexpr const char* model_name = "Role";
    static constexpr const char* model_description = "Ketari role response.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Role::id, "id").description("The ID of the role."),
        handler::model::field(&Role::name, "name").description("The name of the role."),
        handler::model::field(&Role::active, "active").description("Whether the role is active."));
};

struct UserInfo {
    std::string id;
    std::string email;
    std::string username;
    std::optional<Employee> employee;
    std::vector<Role> roles;

    static constexpr const char* model_name = "UserInfo";
    static constexpr const char* model_description = "Ketari user response.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&UserInfo::id, "id").description("The ID of the user."),
        handler::model::field(&UserInfo::email, "email").description("The email of the user."),
        handler::model::field(&UserInfo::username, "username").description("The name of the user."),
        handler::model::field(&UserInfo::employee, "employee").description("The employee of the user."),
        handler::model::field(&UserInfo::roles, "roles").description("The role of the user."));
};

}  // namespace vesk_server_plugins::ketari::response
