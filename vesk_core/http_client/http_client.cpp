#include "vesk_core/http_client/http_client.hpp"

#include "vesk_core/threading/call_budget.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/http_client/abandoned_call.hpp"
#include "vesk_core/http_client/ca_store.hpp"
#include "vesk_core/http_client/curl_request.hpp"
#include "vesk_core/http_client/destination_policy.hpp"
#include "vesk_core/http_client/outbound_connections.hpp"
#include "vesk_core/http_client/request_credentials.hpp"
#include "vesk_core/http_client/same_origin.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::http_client {

using vesk_core::helpers::trim;

namespace detail {

namespace {
std::once_flag curl_once;
}  // namespace

void ensure_curl_initialised() {
    // What curl keeps (handles, connections, their buffers, DNS entries) outlives the call
    // that made it, in the outbound pool; a heavy call's thread makes it outside the
    // heavy-work arena.
    std::call_once(curl_once, [] {
        // curl's global state and its TLS library's, made here, last as long as the process.
        const memory::OutsideHeavyWork kept_for_the_process;
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, &memory::lasting_allocate, &memory::lasting_free,
                             &memory::lasting_reallocate, &memory::lasting_copy, &memory::lasting_allocate_zeroed);
    });
}

CurlHeaders build_headers(const HttpRequest& request) {
    CurlHeaders headers;
    const auto append = [&headers](const std::string& line) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr) throw HttpClientError("Out of memory building request headers");
        headers.release();
        headers.reset(appended);
    };
    for (const auto& [name, value] : request.headers) append(value.empty() ? name + ";" : name + ": " + value);
    append("Expect:");
    return headers;
}

void set_request_options(CURL* curl, const HttpRequest& request, curl_slist* headers) {
    note_credentials_with_call(request);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    // libcurl following a redirect would take every custom header (an API key among them)
    // to whatever host the answer names; send() follows one itself, within its origin.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const std::string& method = request.method;
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    if (request.basic_auth) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.basic_auth->first.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.basic_auth->second.c_str());
    }
}

std::string lower_name(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool parse_header_line(const std::string& line, HeaderList& into) {
    const auto colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0 || colon == std::string::npos) return false;
    into.emplace_back(lower_name(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    return true;
}

namespace {
std::string address_text(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof(text));
    }
    return text;
}

}  // namespace

// libcurl 7.88 keeps no errno of a socket() that failed (CURLINFO_OS_ERRNO stays 0), so it
// is kept here.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* opening = static_cast<SocketOpening*>(user);
    if (opening->policy != nullptr && !opening->policy->permits(&address->addr)) {
        if (opening->refused.empty()) opening->refused = address_text(&address->addr);
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket == CURL_SOCKET_BAD && threading::is_descriptor_limit(errno)) opening->out_of_descriptors = true;
    return socket;
}

void watch_socket_opening(CURL* curl, SocketOpening& opening) {
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &opening);
}

}  // namespace detail

namespace {

using detail::lower_name;

// A handle of the pool, with the connections it keeps alive, its options reset.
detail::LentHandle lent_handle(detail::OutboundConnections& pool) {
    detail::LentHandle handle = pool.lend();
    curl_easy_reset(handle.get());
    return handle;
}

struct Collected {
    HttpResponse response;
    std::size_t limit = 0;
    bool overflow = false;
    std::size_t held = 0;
    std::exception_ptr refused;  // the call's budget refused the text's bytes
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* collected = static_cast<Collected*>(user);
    const size_t bytes = size * count;
    const size_t total = collected->response.body.size() + bytes;
    if (total > collected->limit) {
        collected->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    // The text is held for the call as it arrives, until the call's next outside request
    // or its end; a refusal cannot cross curl, so it waits for curl to stop.
    try {
        threading::hold_growing_text_in_hand(collected->held, total);
    } catch (...) {
        collected->refused = std::current_exception();
        return 0;
    }
    collected->response.body.append(data, bytes);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* collected = static_cast<Collected*>(user);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        collected->response.headers.clear();  // a new response (after 100 Continue or a redirect)
    } else {
        detail::parse_header_line(line, collected->response.headers);
    }
    return size * count;
}

// libcurl sends a request again, on a new connection, when a kept-alive one closes before
// any answer came, up to five times. Every sending, the first too, is announced to the
// pre-request callback (the request is not on the wire yet), where a request that may not
// be sent again is stopped instead. libcurl follows no redirect, so every sending it
// announces is of this one exchange (send() makes each redirect it follows an exchange of
// its own).
struct Sendings {
    int allowed = 1;
    int made = 0;
    bool stopped = false;
};

int before_sending(void* user, char*, char*, int, int) {
    auto* sendings = static_cast<Sendings*>(user);
    if (++sendings->made > sendings->allowed) {
        sendings->stopped = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

void guard_destinations(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy from the environment either
    // A kept-alive connection was checked for another call's policy, if any.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
}

// The far side closed (or reset) the connection before a byte of the answer came.
bool closed_before_answer(CURL* curl, CURLcode code) {
    if (code != CURLE_GOT_NOTHING && code != CURLE_RECV_ERROR && code != CURLE_SEND_ERROR) return false;
    long head_bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &head_bytes);
    return head_bytes == 0;
}

}  // namespace

bool HttpRequest::may_be_sent_again() const noexcept {
    return only_reads || method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
           method == "OPTIONS";
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpRequest& HttpRequest::json(const Json& value) {
    body = value.dump();
    return header("Content-Type", "application/json");
}

HttpRequest& HttpRequest::form(const std::vector<std::pair<std::string, std::string>>& fields) {
    body = form_encode(fields);
    return header("Content-Type", "application/x-www-form-urlencoded");
}

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    const std::string wanted = lower_name(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

Json HttpResponse::json() const {
    try {
        return helpers::read_json_text(body);
    } catch (const helpers::UnreadableJson& error) {
        throw HttpClientError("The response (status " + std::to_string(status) + ") could not be read: " +
                              error.message());
    }
}

namespace {

constexpr int kMaxRedirects = 5;

// A redirect send() follows: one of a reading request (following it sends nothing a second
// time) that asked for it, without a destination policy (whose calls follow none), to an
// address of the same origin.
bool followed(const HttpRequest& request, long status) {
    return request.follow_redirects && status >= 300 && status < 400 && request.destinations == nullptr &&
           (request.method == "GET" || request.method == "HEAD");
}

// One exchange; `redirect` gets where a redirect that is to be followed leads.
HttpResponse send_once(const HttpRequest& request, std::string& redirect) {
    if (!is_http_url(request.url)) throw HttpClientError("Only http and https addresses can be called");
    detail::refuse_if_abandoned();
    // The answer in hand before this one is done with.
    threading::put_down_in_hand();
    threading::charge_outside_request({});
    detail::OutboundConnections& pool = detail::OutboundConnections::trusting(request.ca_file);
    const detail::LentHandle handle = lent_handle(pool);
    CURL* curl = handle.get();
    Collected collected;
    collected.limit = request.max_response_bytes;

    const auto headers = detail::build_headers(request);
    detail::set_request_options(curl, request, headers.get());
    detail::trust_kept_store(curl, request.ca_file);
    const auto idle_seconds = std::chrono::ceil<std::chrono::seconds>(pool.idle_life()).count();
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(idle_seconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collected);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.fresh_connection) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    const bool sent_once = !request.may_be_sent_again();
    Sendings sendings{sent_once ? 1 : 2};
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, before_sending);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &sendings);
    detail::SocketOpening opening{request.destinations.get(), {}, false};
    detail::watch_socket_opening(curl, opening);
    if (opening.policy != nullptr) guard_destinations(curl);
    detail::cut_when_abandoned(curl);

    CURLcode code = CURLE_OK;
    {
        const threading::BlockingRegion waiting;
        code = curl_easy_perform(curl);
    }
    if (collected.refused) std::rethrow_exception(collected.refused);
    if (collected.overflow) {
        throw ResponseTooLarge("The response is larger than " + std::to_string(request.max_response_bytes) + " bytes");
    }
    if (!opening.refused.empty() && code != CURLE_OK) {
        throw DestinationRefused("The address " + opening.refused + " is on a network this call may not reach");
    }
    if (opening.out_of_descriptors && code != CURLE_OK) {
        // What the idle connections hold is what the next calls need.
        pool.close_idle();
        threading::refuse_at_descriptor_limit("a connection to an outside service");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && !sendings.stopped) detail::refuse_if_abandoned();
    if (code != CURLE_OK) {
        if (sent_once && (sendings.stopped || closed_before_answer(curl, code))) throw ClosedBeforeAnswer();
        if (sendings.stopped) {
            throw HttpClientError("HTTP request failed: the outside service closed the connection before answering");
        }
        // The text names the failure (refused, time-out, name lookup), never the URL's query.
        const bool no_connection =
            code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
        throw HttpClientError(std::string("HTTP request failed: ") + curl_easy_strerror(code), no_connection);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &collected.response.status);
    if (followed(request, collected.response.status)) {
        char* target = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
        if (target != nullptr && same_origin(request.url, target)) redirect = target;
    }
    return std::move(collected.response);
}

}  // namespace

HttpResponse send(const HttpRequest& request) {
    std::string redirect;
    HttpResponse response = send_once(request, redirect);
    if (redirect.empty()) return response;
    HttpRequest hop = request;
    for (int hops = 0; !redirect.empty() && hops < kMaxRedirects; ++hops) {
        hop.url = std::move(redirect);
        redirect.clear();
        response = send_once(hop, redirect);
    }
    return response;
}

std::string url_encode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out.push_back('&');
        out += url_encode(name) + "=" + url_encode(value);
    }
    return out;
}

std::string with_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params) {
    if (params.empty()) return url;
    const auto hash = url.find('#');
    const std::string base = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    const char joiner = base.find('?') == std::string::npos ? '?' : (base.back() == '?' || base.back() == '&' ? '\0' : '&');
    std::string out = base;
    if (joiner != '\0') out.push_back(joiner);
    return out + form_encode(params) + fragment;
}

bool is_http_url(const std::string& url) {
    const std::string lowered = lower_name(url.substr(0, 8));
    std::size_t host_start = 0;
    if (lowered.rfind("http://", 0) == 0) {
        host_start = 7;
    } else if (lowered.rfind("https://", 0) == 0) {
        host_start = 8;
    } else {
        return false;
    }
    if (url.size() <= host_start) return false;
    const char first = url[host_start];
    if (first == '/' || first == '?' || first == '#' || first == ':') return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;  // blanks and controls
    }
    return true;
}

}  // namespace vesk_core::http_client
