#pragma once
// Outbound connections kept apart from the threads that make the calls. A connection
// lives in the libcurl easy handle that opened it; the handles are lent to calls from one
// pool per trust and given back after, so a worker that ends leaves its kept-alive
// connections to the next caller instead of closing them. The handles of one pool also
// share their DNS entries and TLS sessions (libcurl's share interface). libcurl 7.88
// cannot share a connection cache itself between threads that run at once
// (CURL_LOCK_DATA_CONNECT is documented as unsupported there), hence the lent handles.
// Read by the HTTP client's own sources only.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "vesk_core/http_client/outbound_options.hpp"

namespace vesk_core::http_client::detail {

struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, CurlEasyFree>;

// What a pool holds: its idle handles and their share. Lent handles keep it alive, so a
// call still running when the process ends gives its handle back to a pool that is there.
struct PoolState;

// One handle lent for one call, given back (with what it keeps) when this ends. Options
// are reset for each call; the handle keeps its connections and its share.
class LentHandle {
public:
    LentHandle(std::shared_ptr<PoolState> pool, EasyHandle handle) noexcept
        : pool_(std::move(pool)), handle_(std::move(handle)) {}
    LentHandle(LentHandle&&) noexcept = default;
    LentHandle& operator=(LentHandle&&) = delete;
    ~LentHandle();

    CURL* get() const noexcept { return handle_.get(); }

private:
    std::shared_ptr<PoolState> pool_;
    EasyHandle handle_;
};

class OutboundConnections {
public:
    // The pool of the calls that trust `ca_file` (empty: the system's trust). Handles are
    // kept apart by trust, so that no connection or TLS session checked against one set
    // of certificates serves a call that trusts another.
    static OutboundConnections& trusting(const std::string& ca_file);

    // Made by trusting(); keeps to `options` until use() is given others. Idle handles close
    // after their idle life, also without calls.
    explicit OutboundConnections(const OutboundOptions& options = {});
    ~OutboundConnections();
    OutboundConnections(const OutboundConnections&) = delete;
    OutboundConnections& operator=(const OutboundConnections&) = delete;

    // The handle given back last (its connections the most recently used), or a new one.
    LentHandle lend();
    // For a handle of the caller's own (a stream): the pool's DNS entries and TLS sessions,
    // kept alive by what this returns until the handle is cleaned up.
    std::shared_ptr<const void> share_with(CURL* handle) const;
    // The handles kept for the next calls.
    std::size_t idle_handles() const;
    // Keeps to `options` from now on; handles past the new bound close as they come back.
    void use(const OutboundOptions& options) noexcept;
    // Closes every idle handle with its connections: the process is out of descriptors,
    // and those the idle connections hold are what the next calls need.
    void close_idle() noexcept;
    // How long a connection may stay idle and still be reused, for CURLOPT_MAXAGE_CONN.
    std::chrono::milliseconds idle_life() const noexcept;

    // use(options) on every pool trusting() made or makes.
    static void use_everywhere(const OutboundOptions& options);

private:
    std::shared_ptr<PoolState> state_;
};

}  // namespace vesk_core::http_client::detail
