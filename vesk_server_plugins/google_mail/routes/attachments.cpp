#include "vesk_server_plugins/google_mail/routes/attachments.hpp"

#include <chrono>
#include <memory>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/file_answer.hpp"
#include "vesk_server_plugins/common/magic_type.hpp"
#include "vesk_server_plugins/common/system_mime_types.hpp"
#include "vesk_server_plugins/google_mail/helper/common.hpp"
#include "vesk_server_plugins/google_mail/requests/attachments.hpp"
#include "vesk_server_plugins/google_mail/services/attachments.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_mail::routes {
namespace {

// The bytes of a MessagePartBody. Gmail's answer is checked whole before the answer
// starts, so a broken one never becomes a partial file.
std::string attachment_bytes(const vesk_core::Json& body) {
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || data == body.end() || !data->is_string()) {
        throw vesk_core::VeskException("Gmail answered the attachment without its data.", 502);
    }
    auto bytes = vesk_core::crypto::base64url_decode_lenient(data->get_ref<const std::string&>());
    if (!bytes) throw vesk_core::VeskException("Gmail's attachment data is not base64url text.", 502);
    return std::move(*bytes);
}

std::string attachment_file_name(const std::string& message_id, const std::string& mime_type) {
    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // A type the table lists without an extension leaves the name without one.
    return message_id + "_" + std::to_string(epoch_ms) + common::system_preferred_extension(mime_type).value_or("");
}

}  // namespace

GoogleMailAttachmentsRoutes::GoogleMailAttachmentsRoutes(handler::Router& router,
                                                         google::routes::GetAuthScheme get_auth_scheme) {
    auto download = router.post("/get_attachment")(handler::route(
        "get_attachment", "Download attachment by ID.",
        [get_auth_scheme = std::move(get_auth_scheme)](const requests::GetAttachmentsRequest& request,
                                                       const handler::ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const services::GoogleMailAttachmentsService service(*credentials);
            const std::string& message_id = helper::required_path_id(request.message_id, "message_id");
            const std::string& attachment_id = helper::required_path_id(request.attachment_id, "attachment_id");
            auto bytes = std::make_shared<const std::string>(
                attachment_bytes(service.get_attachment(message_id, attachment_id)));
            std::string mime_type = common::detect_mime_type(*bytes);
            const std::string file_name = attachment_file_name(message_id, mime_type);
            return handler::HandlerResult::response(
                common::file_answer(std::move(mime_type), file_name, bytes->size(),
                                    [bytes](const vesk_core::http::StreamWriter& write) {
                                        if (!bytes->empty()) write(*bytes);
                                    }));
        },
        {"request", "http_headers"}));
    handler::exclude_from_mcp(download);
}

}  // namespace vesk_server_plugins::google_mail::routes
