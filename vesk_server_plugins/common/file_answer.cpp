#include "vesk_server_plugins/common/file_answer.hpp"

#include "vesk_server_plugins/common/content_disposition.hpp"

namespace vesk_server_plugins::common {

std::pair<std::map<std::string, std::string>, int> prepare_download_response_metadata(const std::string& file_name,
                                                                                      std::uint64_t file_size) {
    std::map<std::string, std::string> headers{{"Content-Disposition", attachment_disposition(file_name)}};
    if (file_size != 0) headers["Content-Length"] = std::to_string(file_size);
    return {std::move(headers), 200};
}

vesk_core::http::Response file_answer(std::string mime_type, const std::string& file_name, std::uint64_t size,
                                      vesk_core::http::StreamProducer produce) {
    using vesk_core::http::Response;
    const auto [headers, status] = prepare_download_response_metadata(file_name, size);
    // A sized stream carries the length itself.
    Response response = size == 0 ? Response::streamed(std::move(mime_type), std::move(produce), status)
                                  : Response::sized_stream(std::move(mime_type), size, std::move(produce), status);
    for (const auto& [name, value] : headers) {
        if (name != "Content-Length") response.set_header(name, value);
    }
    return response;
}

}  // namespace vesk_server_plugins::common
