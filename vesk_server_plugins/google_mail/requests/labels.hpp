#pragma once
// This module contains the Google Mail Labels request models. Data only: the help texts
// state rules (lengths, allowed values, the colour palette) that no record enforces.
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

// The colour help both colour fields share; a macro so that each field's prefix joins it
// into one literal.
#define VESK_GMAIL_LABEL_COLOR_DESCRIPTION                                                                              \
    "Should be a hex color code (including the #). Use one of the predefined color values from these values: "         \
    "#000000, #434343, #666666, #999999, #cccccc, #efefef, #f3f3f3, #ffffff, #fb4c2f, #ffad47, #fad165, #16a766, "       \
    "#43d692, #4a86e8, #a479e2, #f691b3, #f6c5be, #ffe6c7, #fef1d1, #b9e4d0, #c6f3de, #c9daf8, #e4d7f5, #fcdee8, "       \
    "#efa093, #ffd6a2, #fce8b3, #89d3b2, #a0eac9, #a4c2f4, #d0bcf1, #fbc8d9, #e66550, #ffbc6b, #fcda83, #44b984, "       \
    "#68dfa9, #6d9eeb, #b694e8, #f7a7c0, #cc3a21, #eaa041, #f2c960, #149e60, #3dc789, #3c78d8, #8e63ce, #e07798, "       \
    "#ac2b16, #cf8933, #d5ae49, #0b804b, #2a9c68, #285bac, #653e9b, #b65775, #822111, #a46a21, #aa8831, #076239, "       \
    "#1a764d, #1c4587, #41236d, #83334c #464646, #e7e7e7, #0d3472, #b6cff5, #0d3b44, #98d7e4, #3d188e, #e3d7ff, "        \
    "#711a36, #fbd3e0, #8a1c0a, #f2b2a8, #7a2e0b, #ffc8af, #7a4706, #ffdeb5, #594c05, #fbe983, #684e07, #fdedc1, "       \
    "#0b4f30, #b3efd3, #04502e, #a2dcc1, #c2c2c2, #4986e7, #2da2bb, #b99aff, #994a64, #f691b2, #ff7537, #ffad46, "       \
    "#662e37, #ebdbde, #cca6ac, #094228, #42d692, #16a765"

namespace vesk_server_plugins::google_mail::requests {

struct ColorField {
    static constexpr const char* COLOR_DESCRIPTION = VESK_GMAIL_LABEL_COLOR_DESCRIPTION;
};

inline constexpr const char* LABEL_NAME_DESCRIPTION =
    "Name of the label.             Must be between 1 and 255 characters long.             Cannot be empty or contain "
    "only whitespace characters.";
inline constexpr const char* LABEL_LIST_VISIBILITY_DESCRIPTION =
    "Visibility of the label in the label list.             Can be 'labelShow', 'labelShowIfUnread', or 'labelHide'.";
inline constexpr const char* MESSAGE_LIST_VISIBILITY_DESCRIPTION =
    "Visibility of the label in the message list.             Can be 'show' or 'hide'.";
inline constexpr const char* LABEL_TYPE_DESCRIPTION =
    "The owner type for the label.             User labels are created by the user and can be modified and deleted by  "
    "           the user and can be applied to any message or thread.             Can be 'user' or 'system'.";
inline constexpr const char* BGCOLOR_DESCRIPTION = "Background color of the label. " VESK_GMAIL_LABEL_COLOR_DESCRIPTION;
inline constexpr const char* TEXTCOLOR_DESCRIPTION = "Text color of the label. " VESK_GMAIL_LABEL_COLOR_DESCRIPTION;

struct GetLabelDetailsRequest : handler::BaseRequestModel {
    std::optional<std::string> label_id;

    static constexpr const char* model_name = "GetLabelDetailsRequest";
    static constexpr const char* model_description = "Get Label Details request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetLabelDetailsRequest::label_id, "label_id")
            .not_nullable()
            .description("ID of the label to retrieve details for."));
};

// The settings of a label, shared by create and modify; `name` refuses null only on
// create.
#define VESK_GMAIL_LABEL_SETTINGS(MODEL)                                                                                \
    handler::model::field(&MODEL::label_list_visibility, "label_list_visibility")                                      \
        .default_value("labelShow")                                                                                      \
        .description(LABEL_LIST_VISIBILITY_DESCRIPTION),                                                                 \
        handler::model::field(&MODEL::message_list_visibility, "message_list_visibility")                              \
            .default_value("show")                                                                                       \
            .description(MESSAGE_LIST_VISIBILITY_DESCRIPTION),                                                           \
        handler::model::field(&MODEL::type, "type").default_value("user").description(LABEL_TYPE_DESCRIPTION),          \
        handler::model::field(&MODEL::bgcolor, "bgcolor").description(BGCOLOR_DESCRIPTION),                             \
        handler::model::field(&MODEL::textcolor, "textcolor").description(TEXTCOLOR_DESCRIPTION)

struct CreateLabelsRequest : handler::BaseRequestModel {
    std::optional<std::string> name;
    std::optional<std::string> label_list_visibility;
    std::optional<std::string> message_list_visibility;
    std::optional<std::string> type;
    std::optional<std::string> bgcolor;
    std::optional<std::string> textcolor;

    static constexpr const char* model_name = "CreateLabelsRequest";
    static constexpr const char* model_description = "Create Labels request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&CreateLabelsRequest::name, "name").not_nullable().description(LABEL_NAME_DESCRIPTION),
        VESK_GMAIL_LABEL_SETTINGS(CreateLabelsRequest));
};

struct ModifyLabelsRequest : handler::BaseRequestModel {
    std::optional<std::string> label_id;
    std::optional<std::string> name;
    std::optional<std::string> label_list_visibility;
    std::optional<std::string> message_list_visibility;
    std::optional<std::string> type;
    std::optional<std::string> bgcolor;
    std::optional<std::string> textcolor;

    static constexpr const char* model_name = "ModifyLabelsRequest";
    static constexpr const char* model_description = "Modify Labels request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&ModifyLabelsRequest::label_id, "label_id")
            .not_nullable()
            .description("ID of the label to modify."),
        handler::model::field(&ModifyLabelsRequest::name, "name").description(LABEL_NAME_DESCRIPTION),
        VESK_GMAIL_LABEL_SETTINGS(ModifyLabelsRequest));
};

#undef VESK_GMAIL_LABEL_SETTINGS

struct DeleteLabelRequest : handler::BaseRequestModel {
    std::optional<std::string> label_id;

    static constexpr const char* model_name = "DeleteLabelRequest";
    static constexpr const char* model_description = "Delete Labels request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&DeleteLabelRequest::label_id, "label_id")
            .not_nullable()
            .description("ID of the label to delete."));
};

}  // namespace vesk_server_plugins::google_mail::requests
