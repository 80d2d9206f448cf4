#pragma once
// Helper functions for creating Threads in Google Mail: list, read (decoded on request)
// and relabel. Nothing is caught: Gmail's errors reach the caller unchanged.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/requests/threads.hpp"
#include "vesk_server_plugins/google_mail/services/threads.hpp"

namespace vesk_server_plugins::google_mail::helper {

using services::GoogleMailThreadsService;

vesk_core::Json list_threads(const requests::ListThreadsRequest& request, const GoogleMailThreadsService& service);
vesk_core::Json thread_details(const requests::GetThreadDetailsRequest& request, const GoogleMailThreadsService& service);
vesk_core::Json modify_thread(const requests::ModifyThreadLabelsRequest& request, const GoogleMailThreadsService& service);

}  // namespace vesk_server_plugins::google_mail::helper
