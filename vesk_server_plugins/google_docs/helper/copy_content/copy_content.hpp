#pragma once
// Copying a range of one document into another, or into the same one, with its
// formatting: one read of the source, a second only for another destination, then the
// paste writer's batch updates (at most two, see paste_writer.hpp). A bad range fails
// after the source read and before anything else; nothing is written before everything
// is read.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/copy.hpp"

namespace vesk_server_plugins::google_docs::services {
class GoogleDocsDocumentsService;
}

namespace vesk_server_plugins::google_docs::helper::copy_content {

// {"document_id": the destination as given, "paste_start_index", "paste_end_index"}.
vesk_core::Json copy_content(const google_docs::requests::CopyRequest& request, const services::GoogleDocsDocumentsService& service);

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
