#pragma once
// Label GQL models and fragments.
#include <optional>
#include <string>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* LABEL_FRAGMENT = R"(fragment LabelFragment on Label {
  id
  name
  color
  description
  isDefault
})";

struct GQLLabel {
    std::string id;
    std::string name;
    std::string color;
    std::optional<std::string> description;
    bool is_default = false;

    static constexpr const char* model_name = "GQLLabel";
    static constexpr const char* model_description = "Label model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLLabel::id, "id").description("The ID of the label"),
        handler::model::field(&GQLLabel::name, "name").description("The name of the label"),
        handler::model::field(&GQLLabel::color, "color").description("The color of the label"),
        handler::model::field(&GQLLabel::description, "description").description("The description of the label"),
        handler::model::field(&GQLLabel::is_default, "is_default")
            .default_value(false)
            .description("Whether the label is the default label"));

    // Create a GQLLabel mapping from a dictionary.
    static Json mapping(Json data);
    friend bool operator==(const GQLLabel&, const GQLLabel&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
