#include "vesk_core/http_client/http_stream.hpp"

#include "vesk_core/threading/call_budget.hpp"

#include <charconv>

#include "vesk_core/http_client/abandoned_call.hpp"
#include "vesk_core/http_client/ca_store.hpp"
#include "vesk_core/http_client/curl_request.hpp"
#include "vesk_core/http_client/outbound_connections.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::http_client {

// One transfer on its own easy and multi handle, so that closing it closes its connection,
// which ends the transfer at the other side. It shares the DNS entries, the TLS sessions
// and the trusted store of the calls sent (outbound_connections.hpp).
struct HttpStream::Transfer {
    explicit Transfer(const HttpRequest& request) : headers(detail::build_headers(request)), ca_file(request.ca_file) {
        detail::ensure_curl_initialised();
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr) throw HttpClientError("Cannot initialise the HTTP client");
        shared = detail::OutboundConnections::trusting(ca_file).share_with(easy);
        detail::set_request_options(easy, request, headers.get());
        detail::trust_kept_store(easy, ca_file);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        detail::watch_socket_opening(easy, opening);
        detail::cut_when_abandoned(easy);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw HttpClientError("Cannot start the HTTP request");
        added = true;
    }
    ~Transfer() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // libcurl hands the body over in reads of this size, gathered into one batch.
    static constexpr std::size_t kReadBytes = 512u << 10;

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        self->head_done = true;
        // A full batch: libcurl keeps this piece and hands it over again once resumed.
        if (!self->body.empty() && self->body.size() + bytes > kBatchBytes) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->body.append(data, bytes);
        return bytes;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            self->response.headers.clear();  // a new answer (after 100 Continue or a redirect)
            self->response.status = 0;
            const auto blank = line.find(' ');
            if (blank != std::string::npos) {
                long status = 0;
                const char* first = line.data() + blank + 1;
                std::from_chars(first, line.data() + line.size(), status);
                self->response.status = status;
            }
        } else if (line == "\r\n" || line == "\n") {
            const long status = self->response.status;
            if (status >= 200) self->head_done = true;  // redirects are not followed: the first final head
        } else {
            detail::parse_header_line(line, self->response.headers);
        }
        return size * count;
    }

    // Runs the transfer until `ready` holds or it ends.
    template <class Ready>
    void pump(Ready ready) {
        detail::refuse_if_abandoned();  // a reader's work abandoned while the stream waited
        if (paused) {
            paused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);  // may hand the kept piece over at once
        }
        while (!finished && !ready()) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                finished = true;
                result = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    finished = true;
                    result = message->data.result;
                }
            }
            if (finished || ready() || paused) break;
            const threading::BlockingRegion waiting;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    void throw_if_failed() const {
        if (finished && result == CURLE_ABORTED_BY_CALLBACK) detail::refuse_if_abandoned();
        if (finished && result != CURLE_OK && opening.out_of_descriptors) {
            threading::refuse_at_descriptor_limit("a connection to an outside service");
        }
        if (finished && result != CURLE_OK) {
            // The text names the failure (refused, time-out, too slow), never the URL's query.
            throw HttpClientError(std::string("HTTP request failed: ") + curl_easy_strerror(result));
        }
    }

    detail::CurlHeaders headers;
    detail::SocketOpening opening;
    const std::string ca_file;  // read by each connection the transfer opens
    std::shared_ptr<const void> shared;  // the pool whose share the handle uses, outliving it
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool added = false;
    bool head_done = false;
    bool paused = false;
    bool finished = false;
    bool handed = false;  // `body` was given to the reader
    CURLcode result = CURLE_OK;
    HttpResponse response;  // status and headers; the body is read through `body`
    std::string body;
};

HttpStream::HttpStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

long HttpStream::status() const noexcept { return transfer_->response.status; }
const HeaderList& HttpStream::headers() const noexcept { return transfer_->response.headers; }
std::optional<std::string> HttpStream::header(const std::string& name) const {
    return transfer_->response.header(name);
}

std::optional<std::uint64_t> HttpStream::content_length() const {
    std::optional<std::uint64_t> found;
    for (const auto& [name, value] : headers()) {
        if (name != "content-length") continue;
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (found || value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
        found = length;
    }
    return found;
}

std::string_view HttpStream::next() {
    Transfer& t = *transfer_;
    // What arrived with the head is still to hand over; a piece handed over is done with.
    if (t.handed) t.body.clear();
    t.pump([&t] { return !t.body.empty(); });
    if (t.body.empty()) t.throw_if_failed();  // what arrived before a failure is handed over first
    t.handed = true;
    return t.body;
}

std::string HttpStream::read_all(std::size_t limit) {
    std::string out;
    std::size_t held = 0;
    for (auto piece = next(); !piece.empty(); piece = next()) {
        if (out.size() + piece.size() > limit) {
            throw HttpClientError("The response is larger than " + std::to_string(limit) + " bytes");
        }
        // Held for the call as a sent request's answer is (http_client.cpp).
        threading::hold_growing_text_in_hand(held, out.size() + piece.size());
        out.append(piece);
    }
    return out;
}

HttpResponse HttpStream::into_response(std::size_t limit) {
    std::string body = read_all(limit);
    HttpResponse out = transfer_->response;
    out.body = std::move(body);
    return out;
}

HttpStream open_stream(const HttpRequest& request) {
    if (!is_http_url(request.url)) throw HttpClientError("Only http and https addresses can be called");
    detail::refuse_if_abandoned();
    threading::put_down_in_hand();
    threading::charge_outside_request({});
    auto transfer = std::make_unique<HttpStream::Transfer>(request);
    HttpStream::Transfer& t = *transfer;
    t.pump([&t] { return t.head_done; });
    if (!t.head_done) {
        t.throw_if_failed();
        if (t.response.status == 0) throw HttpClientError("HTTP request failed: no answer");
    }
    return HttpStream(std::move(transfer));
}

}  // namespace vesk_core::http_client
