#pragma once
// Label GQL models and fragments.
#include <optional>
#include <string>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::gql::fragments {

// A node's first ten labels, as the issue and pull request fragments select them.
#define VESK_GITHUB_LABELS_SELECTION \
    "  labels(first: 10) {\n"        \
    "    nodes {\n"                  \
    "      ...LabelFragment\n"       \
    "    }\n"                        \
    "  }\n"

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
    static constexpr const char* fragment_text = LABEL_FRAGMENT;
    static constexpr const char* model_description = "Label model.";
    static constexpr auto fields = handler::model::fields(
        from("id", handler::model::field(&GQLLabel::id, "id").description("The ID of the label")),
        from("name", handler::model::field(&GQLLabel::name, "name").description("The name of the label")),
        from("color", handler::model::field(&GQLLabel::color, "color").description("The color of the label")),
        from("description",
             handler::model::field(&GQLLabel::description, "description").description("The description of the label")),
        from("isDefault", handler::model::field(&GQLLabel::is_default, "is_default")
                              .default_value(false)
                              .description("Whether the label is the default label")));

    // Create a GQLLabel mapping from a dictionary.
    static Json mapping(Json data);
    friend bool operator==(const GQLLabel&, const GQLLabel&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
