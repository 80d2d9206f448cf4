#include "vesk_server_plugins/google_drive/routes/route_doc.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"

namespace vesk_server_plugins::google_drive::routes {

std::string drive_route_doc(std::string_view summary, std::initializer_list<DocParameter> parameters,
                            bool multipart) {
    std::vector<std::string_view> notes;
    std::vector<std::string_view> arguments;
    if (multipart) notes.push_back("Please use multipart/form-data for the request body.");
    for (const auto parameter : parameters) {
        switch (parameter) {
            case DocParameter::Request: arguments.push_back(common::kRequestArgument); break;
            case DocParameter::HttpHeaders: arguments.push_back(common::kHttpHeadersArgument); break;
            case DocParameter::BackgroundTasks:
                arguments.push_back("background_tasks: Background tasks to run after the response is sent.");
                break;
        }
    }
    return common::route_doc(summary, arguments, notes);
}

}  // namespace vesk_server_plugins::google_drive::routes
