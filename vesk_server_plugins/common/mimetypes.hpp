#pragma once
// The one table of MIME type names the Google plug-ins share. A member is its MIME
// string: it compares equal to that string, hashes like it, converts to it and prints as
// it, so members key maps that are looked up with strings from an outside API. A few
// names are aliases: the same member under a second name (MimeTypes::MD is
// MimeTypes::MARKDOWN, whose name stays "MARKDOWN").
#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vesk_server_plugins::common {

class MimeType {
public:
    constexpr MimeType(std::string_view name, std::string_view value) : name_(name), value_(value) {}
    MimeType(const MimeType&) = delete;
    MimeType& operator=(const MimeType&) = delete;

    // The member's (first) name, e.g. "GOOGLE_DOCS".
    constexpr std::string_view name() const noexcept { return name_; }
    constexpr std::string_view value() const noexcept { return value_; }
    constexpr operator std::string_view() const noexcept { return value_; }
    std::string str() const { return std::string(value_); }

    friend constexpr bool operator==(const MimeType& a, const MimeType& b) noexcept { return a.value_ == b.value_; }
    friend constexpr bool operator==(const MimeType& a, std::string_view b) noexcept { return a.value_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const MimeType& type) { return out << type.value_; }

private:
    std::string_view name_;
    std::string_view value_;
};

struct MimeTypes {
    static constexpr MimeType GOOGLE_DOCS{"GOOGLE_DOCS", "application/vnd.google-apps.document"};
    static constexpr MimeType GOOGLE_SPREADSHEET{"GOOGLE_SPREADSHEET", "application/vnd.google-apps.spreadsheet"};
    static constexpr MimeType GOOGLE_SLIDE{"GOOGLE_SLIDE", "application/vnd.google-apps.presentation"};
    static constexpr MimeType GOOGLE_FORM{"GOOGLE_FORM", "application/vnd.google-apps.form"};
    static constexpr MimeType GOOGLE_DRAWING{"GOOGLE_DRAWING", "application/vnd.google-apps.drawing"};
    static constexpr MimeType GOOGLE_FOLDER{"GOOGLE_FOLDER", "application/vnd.google-apps.folder"};
    static constexpr MimeType GOOGLE_SCRIPT{"GOOGLE_SCRIPT", "application/vnd.google-apps.script"};
    static constexpr MimeType GOOGLE_SHORTCUT{"GOOGLE_SHORTCUT", "application/vnd.google-apps.shortcut"};
    static constexpr MimeType GOOGLE_SITE{"GOOGLE_SITE", "application/vnd.google-apps.site"};
    static constexpr MimeType GOOGLE_JAM{"GOOGLE_JAM", "application/vnd.google-apps.jam"};
    static constexpr MimeType GOOGLE_MAP{"GOOGLE_MAP", "application/vnd.google-apps.map"};
    static constexpr MimeType DOC{"DOC", "application/msword"};
    static constexpr MimeType DOCX{"DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"};
    static constexpr MimeType XLS{"XLS", "application/vnd.ms-excel"};
    static constexpr MimeType XLSX{"XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
    static constexpr MimeType PPT{"PPT", "application/vnd.ms-powerpoint"};
    static constexpr MimeType PPTX{"PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"};
    static constexpr MimeType DOTX{"DOTX", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"};
    static constexpr MimeType XLTX{"XLTX", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"};
    static constexpr MimeType ODT{"ODT", "application/vnd.oasis.opendocument.text"};
    static constexpr MimeType ODS{"ODS", "application/vnd.oasis.opendocument.spreadsheet"};
    static constexpr MimeType ODP{"ODP", "application/vnd.oasis.opendocument.presentation"};
    static constexpr MimeType PDF{"PDF", "application/pdf"};
    static constexpr MimeType HTML{"HTML", "text/html"};
    static constexpr MimeType TXT{"TXT", "text/plain"};
    static constexpr MimeType RTF{"RTF", "application/rtf"};
    static constexpr MimeType CSV{"CSV", "text/csv"};
    static constexpr MimeType ZIP{"ZIP", "application/zip"};
    static constexpr MimeType RAR{"RAR", "application/vnd.rar"};
    static constexpr MimeType SEVENZ{"SEVENZ", "application/x-7z-compressed"};
    static constexpr MimeType JSON{"JSON", "application/json"};
    static constexpr MimeType XML{"XML", "application/xml"};
    static constexpr MimeType YAML{"YAML", "application/yaml"};
    static constexpr MimeType SQL{"SQL", "application/sql"};
    static constexpr MimeType SQLITE{"SQLITE", "application/x-sqlite3"};
    // The generic byte-stream type: every file of that type matches DB.
    static constexpr MimeType DB{"DB", "application/octet-stream"};
    static constexpr MimeType MARKDOWN{"MARKDOWN", "text/markdown"};
    static constexpr const MimeType& MD = MARKDOWN;
    static constexpr MimeType PNG{"PNG", "image/png"};
    static constexpr MimeType JPEG{"JPEG", "image/jpeg"};
    static constexpr const MimeType& JPG = JPEG;
    static constexpr MimeType GIF{"GIF", "image/gif"};
    static constexpr MimeType BMP{"BMP", "image/bmp"};
    static constexpr MimeType SVG{"SVG", "image/svg+xml"};
    static constexpr MimeType AI{"AI", "application/postscript"};
    static constexpr MimeType PSD{"PSD", "image/vnd.adobe.photoshop"};
    static constexpr MimeType SKETCH{"SKETCH", "application/sketch"};
    static constexpr MimeType MP4{"MP4", "video/mp4"};
    static constexpr MimeType MOV{"MOV", "video/quicktime"};
    static constexpr MimeType AVI{"AVI", "video/x-msvideo"};
    static constexpr MimeType MP3{"MP3", "audio/mpeg"};
    static constexpr MimeType WAV{"WAV", "audio/wav"};
    static constexpr MimeType JS{"JS", "text/javascript"};
    static constexpr MimeType TS{"TS", "application/typescript"};
    static constexpr MimeType PY{"PY", "text/x-python"};
    static constexpr MimeType JAVA{"JAVA", "text/x-java"};
    static constexpr MimeType RUBY{"RUBY", "text/ruby"};
    static constexpr const MimeType& RB = RUBY;
    static constexpr MimeType CPP{"CPP", "text/x-c++src"};
    static constexpr MimeType IPYNB{"IPYNB", "application/x-ipynb+json"};

    // The 57 members in table order (aliases not repeated).
    static const std::array<const MimeType*, 57>& members();
    // The member whose MIME string is `value`, or null.
    static const MimeType* from_value(std::string_view value);
};

}  // namespace vesk_server_plugins::common

template <>
struct std::hash<vesk_server_plugins::common::MimeType> {
    std::size_t operator()(const vesk_server_plugins::common::MimeType& type) const noexcept {
        return std::hash<std::string_view>{}(type.value());
    }
};

template <>
struct fmt::formatter<vesk_server_plugins::common::MimeType> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const vesk_server_plugins::common::MimeType& type, Context& context) const {
        return fmt::formatter<std::string_view>::format(type.value(), context);
    }
};
