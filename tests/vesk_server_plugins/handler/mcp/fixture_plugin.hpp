/*
 * The models here differ mainly in where an uploaded file sits and whether it may be missing,
 * which is what decides how a route can be offered as a tool. Each struct has a static fields
 * table, and those derived from BaseRequestModel pass that base to model::fields. FixturePlugin
 * only declares its interface here; its constructor registers the routes that use these models.
 * Background tasks append to a log guarded by the plug-in's mutex, and background_log() reads it
 * back.
 */
#pragma once
// A plug-in whose routes show each way a route can meet the MCP bridge: an ordinary
// request model, the integration routes, optional and required uploaded files, an
// enumeration field, the marks, and every kind of result (value, pair, redirect, stream,
// plain response, an error) plus background work.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/handler.hpp"
#include "vesk_server_plugins/handler/input.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace mcp_fixture {

namespace mimetypes {
// Lives in a namespace whose name holds the word "type" on purpose.
enum class MimeTypes { Pdf, Csv };
// Placed beside MimeTypes so that an unqualified call with such a value finds it by
// argument-dependent lookup. The parameter has no name because only its type matters. Pdf is
// paired with "application/pdf" and Csv with "text/csv".
constexpr auto describe_enum(MimeTypes) {
    namespace model = vesk_server_plugins::handler::model;
    return model::enumeration<MimeTypes>(model::value(MimeTypes::Pdf, "application/pdf"),
                                         model::value(MimeTypes::Csv, "text/csv"))
        .description("A file type.");
}
}  // namespace mimetypes

namespace model = vesk_server_plugins::handler::model;
using vesk_server_plugins::handler::BaseRequestModel;
using vesk_server_plugins::handler::InputFile;

struct EchoRequest : BaseRequestModel {
    std::string message;
    int repeat = 1;

    static constexpr const char* model_description = "What to echo.";
    // An empty message breaks the minimum length of 1, and repeat must lie between 1 and 3, with 1
    // used when it is left out.
    static constexpr auto fields = model::fields<BaseRequestModel>(
        model::field(&EchoRequest::message, "message").description("The text to give back.").min_length(1),
        model::field(&EchoRequest::repeat, "repeat").default_value(1).ge(1).le(3));
};

// A nested part rather than a whole request, so it has no request base and its table names none.
struct Attachment {
    std::string label;
    std::optional<InputFile> content;
    static constexpr auto fields = model::fields(model::field(&Attachment::label, "label"),
                                                 model::field(&Attachment::content, "content"));
};

// Name is the only field with neither an optional type nor a default, so a request can do without
// any file: file and cover may be absent and attachments falls back to an empty list.
struct UploadRequest : BaseRequestModel {
    std::optional<InputFile> file;
    std::string name;
    std::optional<mimetypes::MimeTypes> mime_type;
    std::vector<InputFile> attachments;
    std::optional<Attachment> cover;
    model::JsonObject properties;

    static constexpr auto fields = model::fields<BaseRequestModel>(
        model::field(&UploadRequest::file, "file").description("New content, when it changes."),
        model::field(&UploadRequest::name, "name").description("The file's name."),
        model::field(&UploadRequest::mime_type, "mime_type").description("Its type."),
        model::field(&UploadRequest::attachments, "attachments").default_factory([] { return std::vector<InputFile>{}; }),
        model::field(&UploadRequest::cover, "cover"),
        model::field(&UploadRequest::properties, "properties").default_factory([] { return model::JsonObject{}; }));
};

// Here the file is a plain InputFile without a default, so unlike in UploadRequest it cannot be
// left out.
struct StoreRequest : BaseRequestModel {
    InputFile file;
    std::string name;
    static constexpr auto fields = model::fields<BaseRequestModel>(model::field(&StoreRequest::file, "file"),
                                                                   model::field(&StoreRequest::name, "name"));
};

struct SealedPart {
    InputFile bytes;
    static constexpr auto fields = model::fields(model::field(&SealedPart::bytes, "bytes"));
};

// The part may be absent, but a part that is present must bring its bytes: the required file is
// hidden one level below an optional field.
struct NestedFileRequest : BaseRequestModel {
    std::optional<SealedPart> part;
    static constexpr auto fields =
        model::fields<BaseRequestModel>(model::field(&NestedFileRequest::part, "part"));
};

class FixturePlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = vesk_server_plugins::handler::HttpHandler;
    static constexpr const char* kName = "fixture";
    static constexpr const char* kVersion = "1.0.0";
    static constexpr const char* kDescription = "Routes that exercise the MCP bridge.";

    explicit FixturePlugin(const vesk_core::plugin::PluginContext& context);

    // What the background route's tasks have done, in order.
    std::vector<std::string> background_log() const;

private:
    // Mutable so that the const background_log() can lock it.
    mutable std::mutex log_mutex_;
    // Shared so that queued tasks can hold the vector themselves. The mutex is not shared in this
    // way, so the tasks also need the plug-in to be alive.
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

vesk_core::plugin::PluginClass fixture_plugin_class();

}  // namespace mcp_fixture
