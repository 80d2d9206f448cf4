#pragma once
// Replacing a document's content from Markdown: pandoc converts the text to DOCX in a
// folder of the call's own, the DOCX is cleaned (1-inch margins, single table borders,
// working blue underlined hyperlinks, no bookmarks) and uploaded as the document's new
// content by one Drive update (no metadata, so the name stays; the DOCX type; a plain
// upload), which Drive imports into the existing document. Nothing is uploaded when any
// step fails, and the folder is gone on every path, the open-file limit's included
// (helpers/temporary_folder.hpp).
//
// Settings (read when the routes are built):
//   GOOGLE_DOCS_PANDOC_PATH             the pandoc program (default "pandoc" on PATH)
//   GOOGLE_DOCS_PANDOC_TIMEOUT_SECONDS  longest conversion, then pandoc is killed (60)
//   GOOGLE_DOCS_MAX_MARKDOWN_BYTES      largest Markdown text; larger is 413 (1 MiB)
#include <cstddef>
#include <memory>
#include <string>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/helpers/temporary_folder.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/pandoc.hpp"
#include "vesk_server_plugins/google_docs/requests/documents.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_docs::helper {

inline constexpr const char* DOCX_UPLOAD_FILE_NAME = "temp_file.docx";

struct MarkdownImportSettings {
    markdown::PandocOptions pandoc;
    std::size_t max_markdown_bytes = 1024 * 1024;
    // The call folders an import could not remove, removed by the next import.
    std::shared_ptr<vesk_core::helpers::LeftoverFolders> leftover_folders =
        std::make_shared<vesk_core::helpers::LeftoverFolders>();

    static MarkdownImportSettings from(const vesk_core::ConfigService& config);
};

// VeskException 413 "Markdown content is larger than <n> bytes." for a longer text.
void check_markdown_size(const std::string& markdown_content, const MarkdownImportSettings& settings);

// The cleaned DOCX bytes of a Markdown text.
std::string convert_markdown_to_docx(const std::string& markdown_content, const MarkdownImportSettings& settings);

// Converts, cleans and uploads; Drive's answer of the update (every field).
vesk_core::Json update_document_markdown(const requests::UpdateDocumentMarkdownRequest& request,
                                         const google_drive::services::GoogleDriveFileService& drive_service,
                                         const MarkdownImportSettings& settings);

}  // namespace vesk_server_plugins::google_docs::helper
