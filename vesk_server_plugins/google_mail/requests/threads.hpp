#pragma once
// This module contains the Google Mail Threads request models. Data only; the two
// thread ids refuse an explicit null, every other field is nullable.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_mail::requests {

struct ListThreadsRequest : handler::BaseRequestModel {
    std::optional<bool> include_spam_trash;
    std::optional<std::string> label_ids;
    std::optional<int> max_results;
    std::optional<std::string> page_token;
    std::optional<std::string> query;

    static constexpr const char* model_name = "ListThreadsRequest";
    static constexpr const char* model_description = "List Threads request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&ListThreadsRequest::include_spam_trash, "include_spam_trash")
            .default_value(false)
            .description("Include threads in spam and trash."),
        handler::model::field(&ListThreadsRequest::label_ids, "label_ids")
            .description("Only return threads with these label IDs."),
        handler::model::field(&ListThreadsRequest::max_results, "max_results")
            .description("Maximum number of threads to return."),
        handler::model::field(&ListThreadsRequest::page_token, "page_token")
            .description("Page token to retrieve the next page of results."),
        handler::model::field(&ListThreadsRequest::query, "query")
            .description("Only return threads matching the specified query."
                         "             For more information, see the Gmail API documentation."));
};

struct GetThreadDetailsRequest : handler::BaseRequestModel {
    std::optional<std::string> thread_id;
    std::optional<std::string> format;
    std::optional<std::vector<std::string>> metadata_headers;
    std::optional<bool> decode;

    static constexpr const char* model_name = "GetThreadDetailsRequest";
    static constexpr const char* model_description = "Get Thread Details request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetThreadDetailsRequest::thread_id, "thread_id")
            .not_nullable()
            .description("ID of the thread to retrieve."),
        handler::model::field(&GetThreadDetailsRequest::format, "format")
            .default_value("full")
            .description("Format of the thread. Can be 'full', 'metadata', or 'minimal'."),
        handler::model::field(&GetThreadDetailsRequest::metadata_headers, "metadata_headers")
            .description("List of headers to return in the metadata format."),
        handler::model::field(&GetThreadDetailsRequest::decode, "decode")
            .default_value(false)
            .description("Decode the thread body."
                         "             If set to True, the thread body will be decoded from base64url encoding,"
                         "                 you will get the thread body as a string."));
};

struct ModifyThreadLabelsRequest : handler::BaseRequestModel {
    std::optional<std::string> thread_id;
    std::optional<std::vector<std::string>> add_labels;
    std::optional<std::vector<std::string>> remove_labels;

    static constexpr const char* model_name = "ModifyThreadLabelsRequest";
    static constexpr const char* model_description = "Modify Thread Labels request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&ModifyThreadLabelsRequest::thread_id, "thread_id")
            .not_nullable()
            .description("ID of the thread to modify."),
        handler::model::field(&ModifyThreadLabelsRequest::add_labels, "add_labels")
            .description("List of labels to add to the thread."),
        handler::model::field(&ModifyThreadLabelsRequest::remove_labels, "remove_labels")
            .description("List of labels to remove from the thread."));
};

}  // namespace vesk_server_plugins::google_mail::requests
