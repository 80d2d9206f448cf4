/*
 * Joins a fixed MIME type filter with the caller's own search text and sends both, with the paging
 * and ordering values, in a single Drive listing call.
 */
#include "vesk_server_plugins/google_docs/helper/list_document.hpp"

#include "vesk_server_plugins/common/mimetypes.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_docs::helper {

using vesk_server_plugins::common::MimeTypes;

std::string document_search_expression(const std::optional<std::string>& query) {
    std::string expression = "mimeType='" + MimeTypes::GOOGLE_DOCS.str() + "' or mimeType='" + MimeTypes::DOCX.str() + "'";
    // Both pairs of brackets matter: with a query such as "a or b", they keep its "or" inside the
    // second half, so files of other types cannot slip past the type filter.
    if (google_drive::helper::given(query)) expression = "(" + expression + ") and (" + *query + ")";
    return expression;
}

vesk_core::Json list_documents(const requests::GetListDocumentsRequest& request,
                               const google_drive::services::GoogleDriveFileService& service) {
    using google_drive::helper::param;
    vesk_core::Json params = vesk_core::Json::object();
    params["q"] = document_search_expression(request.query);
    params["fields"] = "*";
    params["pageSize"] = param(request.page_size);
    params["pageToken"] = param(request.page_token);
    params["orderBy"] = param(request.order_by);
    return service.list_files(params);
}

}  // namespace vesk_server_plugins::google_docs::helper
