#pragma once
// One inbound HTTP request as the application's endpoints see it. The HTTP edge fills it
// from the wire; tests and in-process callers may build one by hand with the setters.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/http/background_tasks.hpp"

namespace vesk_core::http {

// Name/value pairs in the order they arrived (headers, query parameters, path parameters).
using NameValueList = std::vector<std::pair<std::string, std::string>>;

// A plain field of a multipart form.
struct FormField {
    std::string name;
    std::string value;
};

// A file part of a multipart form: the part's field name, the file name and content
// type the client sent (either may be empty) and the bytes.
struct UploadedFile {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

// A parsed multipart/form-data body. A part counts as a file when it names a file name
// or carries a content type of its own; every other part is a field.
struct MultipartForm {
    std::vector<FormField> fields;
    std::vector<UploadedFile> files;

    // The first field / file with that name, or null.
    const FormField* field(std::string_view name) const;
    const UploadedFile* file(std::string_view name) const;
    // Every file sent under that name, in arrival order (a list-of-files field).
    std::vector<const UploadedFile*> files_named(std::string_view name) const;
};

class Request {
public:
    Request() = default;
    Request(std::string method, std::string path) : method_(std::move(method)), path_(std::move(path)) {}

    // Upper-case method ("GET", "POST", ...) and the percent-decoded path without query.
    const std::string& method() const noexcept { return method_; }
    const std::string& path() const noexcept { return path_; }

    // Values taken from the endpoint's path template ("/integrations/{user_identifier}").
    const NameValueList& path_params() const noexcept { return path_params_; }
    std::optional<std::string> path_param(std::string_view name) const;

    // Decoded query parameters; a repeated name keeps each value in arrival order.
    const NameValueList& query_params() const noexcept { return query_params_; }
    std::optional<std::string> query_param(std::string_view name) const;  // first value
    std::vector<std::string> query_values(std::string_view name) const;

    // Header pairs as received. Pairs of the same name (compared without case) keep their
    // arrival order; pairs of different names come grouped by name, which is all the
    // underlying server preserves. header() compares names without case and gives the
    // last value of a repeated header, as a map built from the pairs would hold.
    const NameValueList& headers() const noexcept { return headers_; }
    std::optional<std::string> header(std::string_view name) const;
    bool has_header(std::string_view name) const { return header(name).has_value(); }

    // The raw body (empty for a multipart form, which is parsed into form()).
    const std::string& body() const noexcept { return body_; }
    // The Content-Type header's value, or empty.
    std::string content_type() const { return header("Content-Type").value_or(std::string()); }
    // The parsed multipart form, or null when the body was not multipart/form-data.
    const MultipartForm* form() const noexcept { return form_ ? &*form_ : nullptr; }

    const std::string& remote_addr() const noexcept { return remote_addr_; }
    int remote_port() const noexcept { return remote_port_; }

    // Work to run after the response has been sent (see BackgroundTasks).
    BackgroundTasks& background_tasks() noexcept { return background_tasks_; }
    const BackgroundTasks& background_tasks() const noexcept { return background_tasks_; }

    // Building a request (the HTTP edge, tests, in-process callers).
    Request& set_method(std::string method);
    Request& set_path(std::string path);
    Request& set_path_params(NameValueList params);
    Request& add_query_param(std::string name, std::string value);
    Request& add_header(std::string name, std::string value);
    Request& set_body(std::string body);
    Request& set_form(MultipartForm form);
    Request& set_remote(std::string addr, int port);

private:
    std::string method_;
    std::string path_;
    NameValueList path_params_;
    NameValueList query_params_;
    NameValueList headers_;
    std::string body_;
    std::optional<MultipartForm> form_;
    std::string remote_addr_;
    int remote_port_ = -1;
    BackgroundTasks background_tasks_;
};

}  // namespace vesk_core::http
