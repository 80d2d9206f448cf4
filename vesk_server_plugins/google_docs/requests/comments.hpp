#pragma once
// The bodies of the Docs comment routes: the Google base's comment request models and
// date rule, under the names the Docs plug-in uses.
#include "vesk_server_plugins/google/requests/comments.hpp"

namespace vesk_server_plugins::google_docs::requests {

using google::requests::BaseCommentsRequestModel;
using google::requests::ListCommentsRequest;
using google::requests::SummarizeCommentsRequest;
using google::requests::validate_date_format;
using google::requests::validate_date_member;

}  // namespace vesk_server_plugins::google_docs::requests
