#include "vesk_server_plugins/google_docs/helper/create_document.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_docs::helper {

using vesk_core::Json;

Json create_document(const requests::CreateDocumentRequest& request,
                     const services::GoogleDocsDocumentsService& documents_service,
                     const google_drive::services::GoogleDriveFileService& file_service) {
    Json body = Json::object();
    body["title"] = request.title;
    Json params = Json::object();
    params["body"] = std::move(body);
    Json document = documents_service.create_document(params);

    if (google_drive::helper::given(request.folder_parent_id)) {
        const auto id = document.is_object() ? document.find("documentId") : document.end();
        if (id == document.end() || !id->is_string()) throw DocsAnswerError::missing("the new document", "documentId");
        Json move = Json::object();
        move["fileId"] =
            google::oauth::answered_path_id("Google Docs", "documentId", id->get_ref<const std::string&>());
        move["addParents"] = *request.folder_parent_id;
        move["removeParents"] = ROOT_FOLDER_ID;
        (void)file_service.update_file(move);
    }
    return document;
}

}  // namespace vesk_server_plugins::google_docs::helper
