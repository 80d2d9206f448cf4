#include "vesk_server_plugins/google_drive/routes/route_doc.hpp"

namespace vesk_server_plugins::google_drive::routes {

std::string drive_route_doc(std::string_view summary, std::initializer_list<DocParameter> parameters,
                            bool multipart) {
    static constexpr std::string_view kBlock = "            ";
    static constexpr std::string_view kLine = "                ";
    std::string doc(summary);
    doc += "\n\n";
    if (multipart) {
        doc += kBlock;
        doc += "Please use multipart/form-data for the request body.\n\n";
    }
    doc += kBlock;
    doc += "Args:\n";
    for (const auto parameter : parameters) {
        doc += kLine;
        switch (parameter) {
            case DocParameter::Request: doc += "request: The request object.\n"; break;
            case DocParameter::HttpHeaders: doc += "http_headers: The HTTP headers.\n"; break;
            case DocParameter::BackgroundTasks:
                doc += "background_tasks: Background tasks to run after the response is sent.\n";
                break;
        }
    }
    doc += kBlock;
    return doc;
}

}  // namespace vesk_server_plugins::google_drive::routes
