#include "vesk_server_plugins/google/requests/comments.hpp"

namespace vesk_server_plugins::google::requests {

void ListCommentsRequest::validate_dates(const ListCommentsRequest& request) {
    validate_date_member("start_modified_time", request.start_modified_time);
    validate_date_member("end_modified_time", request.end_modified_time);
}

void ListCommentsRequest::validate_model(ListCommentsRequest& request) { validate_dates(request); }

}  // namespace vesk_server_plugins::google::requests
