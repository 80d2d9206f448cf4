#pragma once
// A front for a fake outside service in a peer benchmark: the first request of each kind
// (method, target, body) goes to the fake, and every later one gets the same answer back
// from memory, so the fake's own cost of building an answer stays out of the run and one
// core serves both servers' calls. Answers that are not 200 are not kept.
#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vesk_bench {

class ReplayingFront {
public:
    ReplayingFront(std::string backend_host, int backend_port)
        : backend_host_(std::move(backend_host)), backend_port_(backend_port) {
        server_.set_keep_alive_max_count(1000000);
        // Idle connections stay two minutes, so that a caller's quiet spell does not close them.
        server_.set_keep_alive_timeout(120);
        // httplib writes the head and the body apart: with Nagle on, the body waits for the
        // caller's delayed ACK (40 ms) and every call measures the front, not the servers.
        server_.set_tcp_nodelay(true);
        server_.new_task_queue = [] { return new httplib::ThreadPool(96); };
        const auto answer = [this](const httplib::Request& req, httplib::Response& res) { this->answer(req, res); };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ReplayingFront() {
        server_.stop();
        thread_.join();
    }
    ReplayingFront(const ReplayingFront&) = delete;
    ReplayingFront& operator=(const ReplayingFront&) = delete;

    int port() const noexcept { return port_; }
    // How many connections the requests arrived on.
    std::size_t connection_count() const {
        const std::lock_guard lock(mutex_);
        return remote_ports_.size();
    }

private:
    struct Kept {
        int status = 0;
        std::string content_type;
        httplib::Headers headers;
        std::string body;
    };

    void answer(const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.method + " " + req.target + "\n" + req.body;
        std::shared_ptr<const Kept> kept;
        {
            const std::lock_guard lock(mutex_);
            remote_ports_.insert(req.remote_port);
            if (const auto it = kept_.find(key); it != kept_.end()) kept = it->second;
        }
        if (!kept) kept = fetch(req, key);
        res.status = kept->status;
        for (const auto& [name, value] : kept->headers) res.set_header(name, value);
        res.set_content(kept->body, kept->content_type);
    }

    std::shared_ptr<const Kept> fetch(const httplib::Request& req, const std::string& key) {
        httplib::Client client(backend_host_, backend_port_);
        httplib::Headers headers;
        for (const auto& [name, value] : req.headers) {
            if (name == "Authorization" || name == "Accept" || name == "User-Agent") headers.emplace(name, value);
        }
        const auto content_type = req.get_header_value("Content-Type");
        const auto result = req.method == "POST" ? client.Post(req.target, headers, req.body, content_type)
                                                 : client.Get(req.target, headers);
        auto kept = std::make_shared<Kept>();
        if (!result) {
            kept->status = 502;
            return kept;
        }
        kept->status = result->status;
        kept->content_type = result->get_header_value("Content-Type");
        kept->body = result->body;
        for (const auto& [name, value] : result->headers) {
            if (name == "Link" || name.starts_with("X-")) kept->headers.emplace(name, value);
        }
        if (kept->status == 200) {
            const std::lock_guard lock(mutex_);
            kept_.emplace(key, kept);
        }
        return kept;
    }

    std::string backend_host_;
    int backend_port_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Kept>> kept_;
    std::set<int> remote_ports_;
};

}  // namespace vesk_bench
