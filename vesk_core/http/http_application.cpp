#include "vesk_core/http/http_application.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vesk_core/http/ascii.hpp"
#include "vesk_core/http/endpoint_table.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http/request_head.hpp"
#include "vesk_core/http/tuned_server.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_core::http {
namespace {

// Matches every path, line breaks (a decoded %0A) included, so that every request with a
// body reaches our reader and its size limit.
constexpr const char* kAnyPath = R"([\s\S]*)";

const std::shared_ptr<spdlog::logger>& http_log() {
    static const auto logger = log::get("vesk_core.http");
    return logger;
}

bool carries_body(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::string_view reason_of(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Request Entity Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

std::string too_large_text(std::size_t limit) {
    return "Request body is larger than the limit of " + std::to_string(limit) + " bytes.";
}

// A body over the limit is still read and dropped for this much more, so that a client
// that sends everything before it reads the answer gets the 413 instead of a reset.
constexpr std::size_t kDrainPastLimit = 1024 * 1024;

// Reads the body through the library's reader, enforcing the size limit on what arrives
// (chunked and compressed bodies included, which the library itself does not bound).
// Returns an error answer, or nothing when the body was read.
std::optional<Response> read_body(const httplib::Request& in, httplib::Response& out,
                                  const httplib::ContentReader& reader, Request& request, std::size_t limit) {
    const bool chunked = iequals(in.get_header_value("Transfer-Encoding"), "chunked");
    // Without a length or chunking there is no body; the library would otherwise wait for
    // the peer to close the connection.
    if (!in.has_header("Content-Length") && !chunked) return std::nullopt;

    std::size_t received = 0;
    // Whether the bytes may be kept; false once over the limit, while draining.
    const auto admit = [&](std::size_t length) {
        received += length;
        return received <= limit;
    };
    const auto keep_reading = [&] { return received <= limit + kDrainPastLimit; };
    bool ok = false;
    if (in.is_multipart_form_data()) {
        std::vector<httplib::MultipartFormData> parts;
        ok = reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back(part);
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (!admit(length)) return keep_reading();
                if (parts.empty()) return false;
                parts.back().content.append(data, length);
                return true;
            });
        if (ok && received <= limit) {
            MultipartForm form;
            for (auto& part : parts) {
                if (!part.filename.empty() || !part.content_type.empty()) {
                    form.files.push_back({std::move(part.name), std::move(part.filename),
                                          std::move(part.content_type), std::move(part.content)});
                } else {
                    form.fields.push_back({std::move(part.name), std::move(part.content)});
                }
            }
            request.set_form(std::move(form));
        }
    } else {
        std::string body;
        ok = reader([&](const char* data, std::size_t length) {
            if (!admit(length)) {
                body.clear();
                return keep_reading();
            }
            body.append(data, length);
            return true;
        });
        if (ok && received <= limit) request.set_body(std::move(body));
    }
    if (ok && received <= limit) return std::nullopt;
    const bool too_large = received > limit || out.status == 413;
    Response answer = too_large ? detail_response(413, too_large_text(limit))
                                : detail_response(400, "Malformed request body.");
    // Unless the body was read to its end, the rest is still on the connection.
    if (!ok) answer.set_header("Connection", "close");
    return answer;
}

// Puts our response into the library's, with the background tasks started only when the
// library has finished writing it (it releases the content's resources then).
void write_response(Response response, std::vector<BackgroundTask> tasks, BackgroundRunner& runner,
                    httplib::Response& out) {
    out.status = response.status();
    for (const auto& [name, value] : response.headers()) out.headers.emplace(name, value);

    auto pending = std::make_shared<std::vector<BackgroundTask>>(std::move(tasks));
    auto release = [pending, &runner](bool) {
        // The library may release more than once; the tasks go out on the first call only.
        if (!pending->empty()) runner.submit(std::exchange(*pending, {}));
    };

    if (response.is_streamed()) {
        auto producer = response.producer();
        auto started = std::make_shared<bool>(false);
        out.set_chunked_content_provider(
            response.content_type().empty() ? "application/octet-stream" : response.content_type(),
            [producer, started](std::size_t, httplib::DataSink& sink) {
                if (*started) {
                    sink.done();
                    return true;
                }
                *started = true;
                const StreamWriter write = [&sink](std::string_view chunk) {
                    if (chunk.empty()) return true;  // an empty chunk would end the transfer
                    return sink.is_writable() && sink.write(chunk.data(), chunk.size());
                };
                try {
                    if (producer && *producer) (*producer)(write);
                } catch (const std::exception& error) {
                    http_log()->error("Streamed response failed: {}", error.what());
                    return false;
                } catch (...) {
                    http_log()->error("Streamed response failed with an unknown error");
                    return false;
                }
                sink.done();
                return true;
            },
            std::move(release));
        return;
    }
    out.body = response.take_body();
    if (!response.content_type().empty()) out.set_header("Content-Type", response.content_type());
    if (!pending->empty()) out.content_provider_resource_releaser_ = std::move(release);
}

}  // namespace

HttpApplication::HttpApplication(ServerSettings settings)
    : settings_(settings),
      table_(std::make_unique<EndpointTable>()),
      background_(std::make_unique<BackgroundRunner>(settings.background_threads)),
      server_(std::make_unique<TunedServer>(settings)) {
    const auto dispatch = [this](const httplib::Request& in, httplib::Response& out,
                                 const httplib::ContentReader* reader) {
        Request request;
        if (auto refusal = copy_request_head(in, request, settings_.max_headers)) {
            // An unread body would be taken for the next request.
            if (reader) refusal->set_header("Connection", "close");
            write_response(std::move(*refusal), {}, *background_, out);
            return;
        }
        if (reader) {
            if (auto refusal = read_body(in, out, *reader, request, settings_.max_body_bytes)) {
                write_response(std::move(*refusal), {}, *background_, out);
                return;
            }
        }
        Response response = handle(request);
        write_response(std::move(response), request.background_tasks().take(), *background_, out);
    };

    // Requests that cannot carry a body are answered before the library's own routing;
    // the others come through content-reader handlers so that we read (and bound) the body.
    server_->set_pre_routing_handler([dispatch](const httplib::Request& in, httplib::Response& out) {
        if (carries_body(in.method)) return httplib::Server::HandlerResponse::Unhandled;
        dispatch(in, out, nullptr);
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto with_body = [dispatch](const httplib::Request& in, httplib::Response& out,
                                      const httplib::ContentReader& reader) { dispatch(in, out, &reader); };
    server_->Post(kAnyPath, with_body);
    server_->Put(kAnyPath, with_body);
    server_->Patch(kAnyPath, with_body);
    server_->Delete(kAnyPath, with_body);

    // Errors the library answers itself (malformed request line, URI too long...) get the
    // same {"detail": ...} body as ours.
    server_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& out) {
            if (!out.body.empty() || out.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
            out.set_content(Json{{"detail", reason_of(out.status)}}.dump(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr error) {
        Response answer = error_response(error);
        out.status = answer.status();
        out.set_content(answer.take_body(), "application/json");
    });
    server_->set_logger([](const httplib::Request& in, const httplib::Response& out) {
        if (http_log()->should_log(spdlog::level::debug)) {
            http_log()->debug("{} {} {} from {}", in.method, in.path, out.status, in.remote_addr);
        }
    });
}

HttpApplication::~HttpApplication() {
    stop();
    background_->shutdown();
}

void HttpApplication::add_endpoint(std::string_view method, std::string_view path_template, Handler handler) {
    table_->add(method, path_template, std::move(handler));
}

std::vector<EndpointInfo> HttpApplication::endpoints() const { return table_->endpoints(); }

Response HttpApplication::handle(Request& request) const {
    try {
        auto match = table_->match(request.method(), request.path());
        switch (match.outcome) {
            case EndpointTable::Outcome::NotFound: return detail_response(404, "Not Found");
            case EndpointTable::Outcome::MethodNotAllowed: {
                Response answer = detail_response(405, "Method Not Allowed");
                answer.set_header("Allow", match.allowed_methods);
                return answer;
            }
            case EndpointTable::Outcome::Found: break;
        }
        // A NUL cannot travel whole through C strings (messages, drivers, PostgreSQL
        // text), so it is refused here rather than cut somewhere later.
        for (const auto& [name, value] : match.path_params) {
            if (value.find('\0') != std::string::npos) {
                return detail_response(400, "Path parameter '" + name + "' must not contain a NUL character.");
            }
        }
        request.set_path_params(std::move(match.path_params));
        return (*match.handler)(request);
    } catch (...) {
        return error_response(std::current_exception());
    }
}

int HttpApplication::bind(const std::string& host, int port) {
    ignore_sigpipe();
    const int bound = server_->bind_tuned(host, port);
    if (bound <= 0) throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port));
    return bound;
}

void HttpApplication::run() {
    serving_ = true;
    if (!stop_requested_) server_->listen_after_bind();
    serving_ = false;
    server_->close_unserved_socket();
}

void HttpApplication::serve(const std::string& host, int port) {
    bind(host, port);
    run();
}

int HttpApplication::start(const std::string& host, int port) {
    std::lock_guard lock(lifecycle_mutex_);
    if (serve_thread_.joinable()) throw std::logic_error("The application is already serving.");
    const int bound = bind(host, port);
    serve_thread_ = std::thread([this] { run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && !stop_requested_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void HttpApplication::stop() {
    stop_requested_ = true;
    // run() may be between its check and the library's start flag; wait for the flag so
    // the library's stop() is not a no-op.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (serving_ && !server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
    std::lock_guard lock(lifecycle_mutex_);
    if (serve_thread_.joinable() && serve_thread_.get_id() != std::this_thread::get_id()) serve_thread_.join();
    if (!serving_) server_->close_unserved_socket();
}

}  // namespace vesk_core::http
