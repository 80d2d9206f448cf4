#include "vesk_server_plugins/common/mimetypes.hpp"

namespace vesk_server_plugins::common {

const std::array<const MimeType*, 57>& MimeTypes::members() {
    static const std::array<const MimeType*, 57> all{
        &GOOGLE_DOCS, &GOOGLE_SPREADSHEET, &GOOGLE_SLIDE, &GOOGLE_FORM, &GOOGLE_DRAWING, &GOOGLE_FOLDER,
        &GOOGLE_SCRIPT, &GOOGLE_SHORTCUT, &GOOGLE_SITE, &GOOGLE_JAM, &GOOGLE_MAP, &DOC, &DOCX, &XLS, &XLSX,
        &PPT, &PPTX, &DOTX, &XLTX, &ODT, &ODS, &ODP, &PDF, &HTML, &TXT, &RTF, &CSV, &ZIP, &RAR, &SEVENZ,
        &JSON, &XML, &YAML, &SQL, &SQLITE, &DB, &MARKDOWN, &PNG, &JPEG, &GIF, &BMP, &SVG, &AI, &PSD,
        &SKETCH, &MP4, &MOV, &AVI, &MP3, &WAV, &JS, &TS, &PY, &JAVA, &RUBY, &CPP, &IPYNB};
    return all;
}

const MimeType* MimeTypes::from_value(std::string_view value) {
    for (const MimeType* member : members())
        if (member->value() == value) return member;
    return nullptr;
}

}  // namespace vesk_server_plugins::common
