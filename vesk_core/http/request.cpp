/*
 * Looks up and fills the name/value lists of a request and its form. Lookups scan the lists one
 * entry at a time, since names may repeat, and give copies of the request's values but pointers
 * into the form's own vectors for fields and files. The setters take their arguments by value,
 * store them and return the request, so that calls can be chained.
 */
#include "vesk_core/http/request.hpp"

#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

std::optional<std::string> first_named(const NameValueList& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        // Names are compared with case here, unlike in header().
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace

const FormField* MultipartForm::field(std::string_view name) const {
    for (const auto& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

const UploadedFile* MultipartForm::file(std::string_view name) const {
    for (const auto& f : files) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

std::vector<const UploadedFile*> MultipartForm::files_named(std::string_view name) const {
    std::vector<const UploadedFile*> out;
    for (const auto& f : files) {
        // These point into files, so they dangle once that vector reallocates or the form is gone.
        if (f.name == name) out.push_back(&f);
    }
    return out;
}

std::optional<std::string> Request::path_param(std::string_view name) const { return first_named(path_params_, name); }

std::optional<std::string> Request::query_param(std::string_view name) const { return first_named(query_params_, name); }

std::vector<std::string> Request::query_values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : query_params_) {
        if (key == name) out.push_back(value);
    }
    return out;
}

std::optional<std::string> Request::header(std::string_view name) const {
    // Walks backwards, so with "X: 1" and then "X: 2" the first match is already "2".
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it) {
        if (iequals(it->first, name)) return it->second;
    }
    return std::nullopt;
}

Request& Request::set_method(std::string method) {
    method_ = ascii_upper(method);
    return *this;
}

Request& Request::set_path(std::string path) {
    path_ = std::move(path);
    return *this;
}

Request& Request::set_path_params(NameValueList params) {
    // Replaces the whole list, where the add_ methods append one pair.
    path_params_ = std::move(params);
    return *this;
}

Request& Request::add_query_param(std::string name, std::string value) {
    query_params_.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::add_header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::set_body(std::string body) {
    body_ = std::move(body);
    return *this;
}

Request& Request::set_form(MultipartForm form) {
    // From here on form() is non-null; body_ is left as it was.
    form_ = std::move(form);
    return *this;
}

Request& Request::set_remote(std::string addr, int port) {
    remote_addr_ = std::move(addr);
    remote_port_ = port;
    return *this;
}

}  // namespace vesk_core::http
