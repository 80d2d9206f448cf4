#include "vesk_server_plugins/google/oauth/path_ids.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/url_path.hpp"

namespace vesk_server_plugins::google::oauth {

const std::string& caller_path_id(std::string_view field, const std::string& value) {
    (void)vesk_core::http_client::path_segment(field, value);
    return value;
}

const std::string& answered_path_id(std::string_view service, std::string_view member, const std::string& value) {
    try {
        (void)vesk_core::http_client::path_segment(member, value);
    } catch (const vesk_core::RequestValidationError&) {
        throw vesk_core::OutsideAnswerError(std::string(service) + " answered '" + std::string(member) +
                                            "' with a value that cannot name a resource.");
    }
    return value;
}

}  // namespace vesk_server_plugins::google::oauth
