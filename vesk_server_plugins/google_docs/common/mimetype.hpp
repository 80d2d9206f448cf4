#pragma once
// The file types the Docs plug-in works on: Google documents first, then DOCX files kept
// in Drive.
#include <array>
#include <functional>
#include <string_view>

#include "vesk_server_plugins/common/mimetypes.hpp"

namespace vesk_server_plugins::google_docs::common {

inline const std::array<std::reference_wrapper<const vesk_server_plugins::common::MimeType>, 2>
    GOOGLE_DOCS_SUPPORTED_MIME_TYPES{vesk_server_plugins::common::MimeTypes::GOOGLE_DOCS,
                                     vesk_server_plugins::common::MimeTypes::DOCX};

// Whether a Drive "mimeType" is one of them (exact text).
inline bool is_supported_docs_mime_type(std::string_view mime_type) {
    for (const auto& type : GOOGLE_DOCS_SUPPORTED_MIME_TYPES) {
        if (type.get() == mime_type) return true;
    }
    return false;
}

}  // namespace vesk_server_plugins::google_docs::common
