#pragma once
// An uploaded file as a field of a request model. A model that holds one (a field of
// type InputFile, std::optional<InputFile>, std::vector<InputFile> or an optional list)
// is read from a multipart form instead of a JSON body; each file part becomes an
// InputFile. The content is held once and shared by every copy of the value.
//
// In JSON Schema a file field is {"type": "string", "format": "binary"}. A value that is
// no uploaded file (a text, a number, an object naming a file) is refused with
// "Value error, Expected UploadFile, got <class '...'>": files never come from plain data.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

class InputFile {
public:
    InputFile() = default;
    // Program code may build one from content in memory; its content type is the
    // "content-type" entry of the headers.
    InputFile(std::string content, std::optional<std::string> filename, std::optional<std::size_t> size,
              std::vector<std::pair<std::string, std::string>> headers);

    static InputFile from_upload(const vesk_core::http::UploadedFile& upload);

    // The content; shared, never copied by copying the InputFile.
    std::string_view content() const noexcept { return file_ ? std::string_view(*file_) : std::string_view(); }
    const std::shared_ptr<const std::string>& file() const noexcept { return file_; }
    const std::optional<std::string>& filename() const noexcept { return filename_; }
    const std::optional<std::size_t>& size() const noexcept { return size_; }
    const std::vector<std::pair<std::string, std::string>>& headers() const noexcept { return headers_; }
    // The "content-type" header, found in any letter case.
    std::optional<std::string> content_type() const;

private:
    std::shared_ptr<const std::string> file_;
    std::optional<std::string> filename_;
    std::optional<std::size_t> size_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

// Whether a field of this type makes its model a multipart form: the file type itself,
// a list of files, or a union (an optional) one of whose members is either.
bool is_file_field_type(const model::TypeInfo& type);
bool model_has_file_field(const model::ModelInfo& model);

// The form as the JSON the model parser reads: each field of the model under its key,
// list fields with every value sent under that name, file fields as references to the
// form's files (which the InputFile type resolves through ValidationContext::uploads).
vesk_core::Json form_to_json(const vesk_core::http::MultipartForm& form, const model::ModelInfo& model);

}  // namespace vesk_server_plugins::handler

namespace vesk_server_plugins::handler::model {

template <>
struct ValueTraits<InputFile> {
    static TypeRef type();
    static bool parse(const Json& input, InputFile& out, ValidationContext& context, const Constraints*);
    static Json to_json(const InputFile& value);
};

}  // namespace vesk_server_plugins::handler::model
