#pragma once
// One directory group as the route catalogue documents it; the route answers the API's
// group objects as they come (their keys in snake case), without building this record.
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::google_admin::response {

struct Group {
    std::string id;
    std::string email;
    std::string name;
    std::string description;
    bool admin_created = false;
    std::string direct_members_count;
    std::string kind;
    std::string etag;
    std::vector<std::string> aliases;
    std::vector<std::string> non_editable_aliases;

    static constexpr const char* model_name = "Group";
    static constexpr const char* model_description = "Google Admin SDK Group Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Group::id, "id").description("The ID of the group."),
        handler::model::field(&Group::email, "email").description("The email of the group."),
        handler::model::field(&Group::name, "name").description("The name of the group."),
        handler::model::field(&Group::description, "description").description("The description of the group."),
        handler::model::field(&Group::admin_created, "admin_created")
            .description("Whether the group was created by an admin. If false, the group was created by a user."),
        handler::model::field(&Group::direct_members_count, "direct_members_count")
            .description("The number of direct members in the group. If a group is a member (child) of this group "
                         "(the parent), members of the child group are not counted in the this property."),
        handler::model::field(&Group::kind, "kind").description("The type of the API resource."),
        handler::model::field(&Group::etag, "etag").description("ETag of the resource."),
        handler::model::field(&Group::aliases, "aliases")
            .default_factory([] { return std::vector<std::string>{}; })
            .description("The list of a group's alias email addresses."),
        handler::model::field(&Group::non_editable_aliases, "non_editable_aliases")
            .default_factory([] { return std::vector<std::string>{}; })
            .description("List of non-editable aliases for the group."));
};

}  // namespace vesk_server_plugins::google_admin::response
