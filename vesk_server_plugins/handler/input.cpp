#include "vesk_server_plugins/handler/input.hpp"

namespace vesk_server_plugins::handler {

namespace {

// The member that marks a reference to a form file; only form_to_json makes such
// objects, and only while a multipart form is parsed are they resolved.
constexpr const char* kUploadMember = "$upload";

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_list_field(const model::TypeInfo& type) {
    if (type.kind == model::TypeKind::List) return true;
    if (type.kind == model::TypeKind::Optional) return is_list_field(*type.args[0]);
    return false;
}

}  // namespace

InputFile::InputFile(std::string content, std::optional<std::string> filename, std::optional<std::size_t> size,
                     std::vector<std::pair<std::string, std::string>> headers)
    : file_(std::make_shared<const std::string>(std::move(content))),
      filename_(std::move(filename)),
      size_(size),
      headers_(std::move(headers)) {}

InputFile InputFile::from_upload(const vesk_core::http::UploadedFile& upload) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!upload.content_type.empty()) headers.emplace_back("content-type", upload.content_type);
    std::optional<std::string> filename;
    if (!upload.filename.empty()) filename = upload.filename;
    return InputFile(upload.content, std::move(filename), upload.content.size(), std::move(headers));
}

std::optional<std::string> InputFile::content_type() const {
    for (const auto& [name, value] : headers_) {
        if (iequals(name, "content-type")) return value;
    }
    return std::nullopt;
}

bool is_file_field_type(const model::TypeInfo& type) {
    using model::TypeKind;
    switch (type.kind) {
        case TypeKind::File: return true;
        case TypeKind::List: return type.args[0]->kind == TypeKind::File;
        case TypeKind::Optional:
        case TypeKind::Union:
            for (const auto& member : type.args) {
                if (member->kind == TypeKind::File) return true;
                if (member->kind == TypeKind::List && member->args[0]->kind == TypeKind::File) return true;
            }
            return false;
        default: return false;
    }
}

bool model_has_file_field(const model::ModelInfo& model) {
    for (const auto& field : model.fields) {
        if (is_file_field_type(*field.type)) return true;
    }
    return false;
}

vesk_core::Json form_to_json(const vesk_core::http::MultipartForm& form, const model::ModelInfo& model) {
    using vesk_core::Json;
    Json out = Json::object();
    for (const auto& field : model.fields) {
        const std::string& key = field.key();
        if (is_file_field_type(*field.type)) {
            Json refs = Json::array();
            for (std::size_t i = 0; i < form.files.size(); ++i) {
                if (form.files[i].name == key) refs.push_back(Json{{kUploadMember, i}});
            }
            // A text part under a file field's name is kept, for the file type to refuse.
            if (refs.empty()) {
                if (const auto* text = form.field(key)) out[key] = text->value;
                continue;
            }
            out[key] = is_list_field(*field.type) ? refs : refs.back();
            continue;
        }
        if (is_list_field(*field.type)) {
            Json values = Json::array();
            for (const auto& part : form.fields) {
                if (part.name == key) values.push_back(part.value);
            }
            if (!values.empty()) out[key] = std::move(values);
            continue;
        }
        const vesk_core::http::FormField* last = nullptr;
        for (const auto& part : form.fields) {
            if (part.name == key) last = &part;
        }
        if (last != nullptr) out[key] = last->value;
    }
    return out;
}

}  // namespace vesk_server_plugins::handler

namespace vesk_server_plugins::handler::model {

TypeRef ValueTraits<InputFile>::type() {
    static const TypeRef t = file_type("InputFile", dotted_type_name<InputFile>());
    return t;
}

bool ValueTraits<InputFile>::parse(const Json& input, InputFile& out, ValidationContext& context, const Constraints*) {
    const auto* form = static_cast<const vesk_core::http::MultipartForm*>(context.uploads);
    if (form != nullptr && input.is_object() && input.size() == 1) {
        const auto it = input.find(kUploadMember);
        if (it != input.end() && it->is_number_unsigned() && it->get<std::size_t>() < form->files.size()) {
            out = InputFile::from_upload(form->files[it->get<std::size_t>()]);
            return true;
        }
    }
    add_value_error(context, std::string("Expected UploadFile, got <class '") + json_type_name(input) + "'>");
    return false;
}

Json ValueTraits<InputFile>::to_json(const InputFile& value) {
    Json out = Json::object();
    out["filename"] = value.filename() ? Json(*value.filename()) : Json(nullptr);
    out["size"] = value.size() ? Json(*value.size()) : Json(nullptr);
    out["content_type"] = value.content_type() ? Json(*value.content_type()) : Json(nullptr);
    return out;
}

}  // namespace vesk_server_plugins::handler::model
