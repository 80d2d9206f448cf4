#pragma once
// This module contains the Google Mail Auto Reply request models. The dates stay the
// caller's text; only the auto-reply operation reads them (YYYY-MM-DD).
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_mail::requests {

struct SetAutoReplySettingsRequest : handler::BaseRequestModel {
    std::optional<bool> enable_auto_reply;
    std::optional<std::string> response_subject;
    std::optional<std::string> response_body;
    std::optional<std::string> response_body_html;
    std::optional<bool> restrict_to_contacts;
    std::optional<bool> restrict_to_domain;
    std::optional<std::string> start_time;
    std::optional<std::string> end_time;

    static constexpr const char* model_name = "SetAutoReplySettingsRequest";
    static constexpr const char* model_description = "Set Auto Reply Settings request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&SetAutoReplySettingsRequest::enable_auto_reply, "enable_auto_reply")
            .default_value(false)
            .description("True or False.             Flag that determines whether the auto-reply feature is enabled or "
                         "disabled.             If this is set to False, the auto-reply feature will be disabled and no "
                         "auto-replies will be sent."),
        handler::model::field(&SetAutoReplySettingsRequest::response_subject, "response_subject")
            .description("Optional text to prepend to the subject line in vacation responses. <br>             In order "
                         "to enable auto-replies, either the response subject or the response body must be nonempty."),
        handler::model::field(&SetAutoReplySettingsRequest::response_body, "response_body")
            .description("Response body in plain text format."),
        handler::model::field(&SetAutoReplySettingsRequest::response_body_html, "response_body_html")
            .description("Response body in HTML format.             Gmail will sanitize the HTML before storing it.    "
                         "         If both `response_body_plain_text` and `response_body_html` are specified,          "
                         "   `response_body_html` will be used."),
        handler::model::field(&SetAutoReplySettingsRequest::restrict_to_contacts, "restrict_to_contacts")
            .default_value(false)
            .description("True or False.             Flag that determines whether responses are sent to recipients who "
                         "are not in the user's list of contacts."),
        handler::model::field(&SetAutoReplySettingsRequest::restrict_to_domain, "restrict_to_domain")
            .default_value(false)
            .description("True or False.             Flag that determines whether responses are sent to recipients who "
                         "are outside of the user's domain.             This feature is only available for Google "
                         "Workspace users."),
        handler::model::field(&SetAutoReplySettingsRequest::start_time, "start_time")
            .description("String format (yyyy-mm-dd) timestamp in milliseconds.\n             An optional start time for "
                         "sending auto-replies (epoch ms).             When this is specified, Gmail will automatically "
                         "reply only to             messages that it receives after the start time.             If both "
                         "`startTime` and `endTime` are specified, `startTime` must precede `endTime`."),
        handler::model::field(&SetAutoReplySettingsRequest::end_time, "end_time")
            .description("String format (yyyy-mm-dd) timestamp in milliseconds.\n             An optional end time for "
                         "sending auto-replies (epoch ms).             When this is specified, Gmail will automatically "
                         "reply only to             messages that it receives before the end time.             If both "
                         "`startTime` and `endTime` are specified, `startTime` must precede `endTime`."));
};

}  // namespace vesk_server_plugins::google_mail::requests
