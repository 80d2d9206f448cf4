#include "vesk_server_plugins/google_docs/helper/update_document_markdown.hpp"

#include <cerrno>

#include <fstream>
#include <iterator>

#include "vesk_core/exception.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"
#include "vesk_server_plugins/common/mimetypes.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/docx_cleanup.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/hyperlink_repair.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/markdown_text.hpp"
#include "vesk_server_plugins/google_drive/helper/update_file.hpp"

namespace vesk_server_plugins::google_docs::helper {

namespace {

constexpr const char* kPandocOutput = "temp.docx";
constexpr const char* kCleanedOutput = "cleaned_document.docx";

std::string read_whole_file(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) vesk_core::threading::refuse_if_descriptor_limit(errno, "a file");
    if (!in) throw vesk_core::InternalError("Could not read " + path.filename().string() + ".");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

MarkdownImportSettings MarkdownImportSettings::from(const vesk_core::ConfigService& config) {
    MarkdownImportSettings settings;
    settings.pandoc.program = config.get_string("GOOGLE_DOCS_PANDOC_PATH", "pandoc");
    settings.pandoc.timeout =
        std::chrono::seconds(config.get_int_in_range("GOOGLE_DOCS_PANDOC_TIMEOUT_SECONDS", 60, 1, 3600));
    settings.max_markdown_bytes =
        config.get_bytes_in_range("GOOGLE_DOCS_MAX_MARKDOWN_BYTES", 1024 * 1024, 1, 64ll * 1024 * 1024);
    return settings;
}

void check_markdown_size(const std::string& markdown_content, const MarkdownImportSettings& settings) {
    if (markdown_content.size() > settings.max_markdown_bytes) {
        throw vesk_core::VeskException(
            "Markdown content is larger than " + std::to_string(settings.max_markdown_bytes) + " bytes.", 413);
    }
}

std::string convert_markdown_to_docx(const std::string& markdown_content, const MarkdownImportSettings& settings) {
    check_markdown_size(markdown_content, settings);
    vesk_core::helpers::TemporaryFolder folder("vesk-docs-markdown-", "the Markdown import's folder",
                                               settings.leftover_folders);
    std::string bytes;
    {
        markdown::convert_markdown_to_docx_file(markdown::normalize_whitespace(markdown_content), folder.path(),
                                                kPandocOutput, settings.pandoc);
        auto docx = [&] {
            try {
                return markdown::DocxPackage::open(folder.path() / kPandocOutput);
            } catch (const vesk_core::ServerBusy&) {
                throw;
            } catch (const std::runtime_error& error) {
                throw vesk_core::InternalError(std::string("pandoc's DOCX could not be read: ") + error.what());
            }
        }();
        markdown::adjust_document_margins(docx);
        markdown::fix_table_borders(docx);
        const auto link_patterns = markdown::extract_link_patterns(markdown_content);
        markdown::process_paragraphs(docx, link_patterns, markdown_content);
        markdown::remove_all_bookmarks(docx);
        try {
            docx.save(folder.path() / kCleanedOutput);
        } catch (const vesk_core::ServerBusy&) {
            throw;
        } catch (const std::runtime_error& error) {
            throw vesk_core::InternalError(error.what());
        }
        bytes = read_whole_file(folder.path() / kCleanedOutput);
    }
    folder.remove();
    return bytes;
}

vesk_core::Json update_document_markdown(const requests::UpdateDocumentMarkdownRequest& request,
                                         const google_drive::services::GoogleDriveFileService& drive_service,
                                         const MarkdownImportSettings& settings) {
    // Judged before the conversion runs, under the name the caller used.
    google::oauth::caller_path_id("document_id", request.document_id);
    std::string bytes = convert_markdown_to_docx(request.markdown_content, settings);
    const std::size_t size = bytes.size();
    google_drive::requests::UpdateFileRequest update;
    update.id = request.document_id;
    update.file = handler::InputFile(std::move(bytes), std::string(DOCX_UPLOAD_FILE_NAME), size,
                                     {{"content-type", vesk_server_plugins::common::MimeTypes::DOCX.str()}});
    return google_drive::helper::update_file(update, drive_service);
}

}  // namespace vesk_server_plugins::google_docs::helper
