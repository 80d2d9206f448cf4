#pragma once
// One caller's keep-alive connection to a served plug-in's MCP endpoint (/<plug-in>/mcp).
// libcurl writes a small request in one piece, as the usual MCP clients' HTTP stacks do.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace vesk_bench {

class McpHttpCaller {
public:
    // `caller_key` is the X-Api-Key value ("key:token" for a user of a client).
    McpHttpCaller(int port, const std::string& plugin, const std::string& caller_key)
        : curl_(curl_easy_init(), &curl_easy_cleanup) {
        url_ = "http://127.0.0.1:" + std::to_string(port) + "/" + plugin + "/mcp";
        for (const std::string& header : {"X-Api-Key: " + caller_key, std::string("Accept: application/json, text/event-stream"),
                                         std::string("Content-Type: application/json")}) {
            headers_ = curl_slist_append(headers_, header.c_str());
        }
        CURL* curl = curl_.get();
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &McpHttpCaller::collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer_);
    }
    ~McpHttpCaller() { curl_slist_free_all(headers_); }
    McpHttpCaller(const McpHttpCaller&) = delete;
    McpHttpCaller& operator=(const McpHttpCaller&) = delete;

    // The answer's body, or none when the exchange failed or the status is not 200.
    const std::string* post(const std::string& body) {
        answer_.clear();
        CURL* curl = curl_.get();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK) return nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status == 200 ? &answer_ : nullptr;
    }

private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    curl_slist* headers_ = nullptr;
    std::string url_;
    std::string answer_;
};

}  // namespace vesk_bench
