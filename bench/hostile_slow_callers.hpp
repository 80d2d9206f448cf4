#pragma once
// bench_hostile_memory --slow-readers N / --trickled-bodies N: the roads by which callers
// hold the server's memory through their connection rather than their call.
//
//   --slow-readers N    N callers ask at once for a 40 MiB SQL answer and read it at
//                       --reader-rate bytes/s (640 KiB/s), their receive buffer 64 KiB;
//                       after 10 s, 10 more 40 MiB SQL calls read at full speed. Reports the
//                       server's peak, what the readers and the new calls were answered, and
//                       how long the new calls took.
//   --idle-readers N    N callers (ten at a time) ask for a 40 MiB SQL answer on a kept-alive
//                       connection, read it whole at full speed and leave the connection
//                       open and idle. Reports the server's RSS idle before, with the N idle
//                       connections after --settle-seconds, its peak, and what 10 new 40 MiB
//                       calls were answered then.
//   --trickled-bodies N N callers without a key send a body: half declare 32 MiB and send
//                       15.75 MiB of it, half declare 60 KiB and send 59 KiB, then each sends
//                       one byte every 2 s. Meanwhile 40 MiB SQL calls run one after another
//                       and list_issues every 100 ms, for --road-seconds (60). Reports the
//                       server's peak, how the bodies ended and the calls' answers and p99.
//   --drained-at-cap N  N callers without a key each send the head of a 1 MiB body to a route
//                       that needs a key, then one byte of it a second, so each refused
//                       connection lingers as long as it may; one whose connection the server
//                       closes connects again. At VESK_HTTP_MAX_CONNECTIONS 300 (unless a
//                       --setting says otherwise). After 5 s, 100 list_issues calls with a key,
//                       one after another, each on a new connection. Reports how they were
//                       answered and what the callers without a key met.
// All but --drained-at-cap need PostgreSQL (--postgres-url, else VESK_TEST_POSTGRES_URL).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/hostile_mixed_run.hpp"
#include "support/raw_connection.hpp"

namespace vesk_bench {

// About 40 MiB of JSON rows.
inline constexpr const char* kSql40MiBResult = "SELECT repeat('x', 1000) FROM generate_series(1, 41000)";

inline MixedCallSpec sql_40mib_call() {
    return MixedCallSpec{"sql", "query", "sql_query", vesk_core::Json{{"query", kSql40MiBResult}}, true};
}

// A loopback connection whose receive buffer is set before it connects (so the window
// stays small), non-blocking once connected.
class SlowSocket {
public:
    SlowSocket(int port, int receive_buffer) : fd_(vesk_test::connect_to_loopback(port, receive_buffer)) {}
    ~SlowSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    SlowSocket(const SlowSocket&) = delete;
    SlowSocket& operator=(const SlowSocket&) = delete;

    bool open() const { return fd_ >= 0; }
    // Sends what the socket takes within `wait`; false once the peer is gone.
    bool send_some(std::string_view& bytes, std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        return n > 0 || errno == EAGAIN || errno == EINTR;
    }
    // Reads up to `most` bytes waiting at most `wait`: >0 read, 0 closed, -1 nothing.
    long read_some(std::string* into, std::size_t most, std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
        char buffer[65536];
        const auto n = ::recv(fd_, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT);
        if (n <= 0) return n < 0 && errno == EAGAIN ? -1 : 0;
        if (into) into->append(buffer, static_cast<std::size_t>(n));
        return n;
    }

private:
    int fd_ = -1;
};

inline std::string raw_post(const std::string& path, const httplib::Headers& headers, const std::string& body,
                            std::size_t declared, bool close = true) {
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(declared) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
    return out + body;
}

inline std::string status_of(const std::string& head) {
    return head.size() >= 12 && head.rfind("HTTP/1.1 ", 0) == 0 ? head.substr(9, 3) : "no answer";
}

inline void print_tally(const char* title, const std::map<std::string, CaseTally>& tallies) {
    std::printf("\n| %s | calls | answers | p50 ms | p99 ms | max ms | what the others said |\n|---|---|---|---|---|---|---|\n",
                title);
    for (const auto& [name, tally] : tallies) {
        std::string answers;
        for (const auto& [label, n] : tally.labels) answers += (answers.empty() ? "" : ", ") + label + " x" + std::to_string(n);
        std::string said;
        for (const auto& [label, detail] : tally.details) said += (said.empty() ? "" : "; ") + label + ": " + detail;
        std::printf("| %s | %d | %s | %.1f | %.1f | %.1f | %s |\n", name.c_str(), tally.http_calls + tally.mcp_calls,
                    answers.c_str(), tally.quantile(0.5) * 1000, tally.quantile(0.99) * 1000, tally.slowest * 1000,
                    said.c_str());
    }
}

// The server's memory once `call` has run alone and the server settled: what the roads start from.
inline Memory idle_after_one_call(ServeProcess& server, const HostileOptions& options, const MixedCallSpec& call) {
    {
        MixedCaller warm(server, options.call_timeout_seconds);
        const CallOutcome outcome = warm.call(call, false, 0);
        std::fprintf(stderr, "one 40 MiB SQL call alone: %s in %.1f s\n", outcome.label.c_str(), outcome.seconds);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return memory_of(server.pid());
}

inline int run_slow_readers(const HostileOptions& options) {
    if (!has_postgres(options, "--slow-readers")) return 2;
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    link_sql(server, options.postgres_url);
    const MixedCallSpec large = sql_40mib_call();
    const Memory idle = idle_after_one_call(server, options, large);

    std::mutex mutex;
    std::map<std::string, int> reader_statuses;
    std::vector<double> reader_seconds;
    std::map<std::string, CaseTally> probes;
    probes["sql_40mib"];
    long max_sampled_kb = 0;
    bool capped = false;
    const auto began = std::chrono::steady_clock::now();
    {
        RssWatch watch(server.pid(), options.rss_cap_mb);
        std::vector<std::thread> readers;
        const std::string ask = raw_post("/connectors/sql/query", server.user(), large.body.dump(), large.body.dump().size());
        for (int i = 0; i < options.slow_readers; ++i) {
            readers.emplace_back([&] {
                SlowSocket socket(server.port(), 64 * 1024);
                std::string_view rest(ask);
                while (socket.open() && !rest.empty() && socket.send_some(rest, std::chrono::milliseconds(100))) {
                }
                // 1/10 of the rate every 100 ms; the head is kept, the body counted.
                const std::size_t per_turn = std::max<long>(1, options.reader_rate / 10);
                std::string head;
                std::size_t total = 0;
                const auto started = std::chrono::steady_clock::now();
                while (socket.open() && std::chrono::steady_clock::now() - started <
                                            std::chrono::seconds(options.call_timeout_seconds)) {
                    const auto turn = std::chrono::steady_clock::now();
                    std::size_t this_turn = 0;
                    bool closed = false;
                    while (this_turn < per_turn) {
                        const long n = socket.read_some(head.size() < 64 ? &head : nullptr, per_turn - this_turn,
                                                        std::chrono::milliseconds(100));
                        if (n == 0) closed = true;
                        if (n <= 0) break;
                        this_turn += static_cast<std::size_t>(n);
                    }
                    total += this_turn;
                    if (closed) break;
                    std::this_thread::sleep_until(turn + std::chrono::milliseconds(100));
                }
                std::lock_guard lock(mutex);
                reader_statuses[status_of(head)] += 1;
                reader_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::fprintf(stderr, "RSS after 10 s of slow readers: %s MiB; 10 new 40 MiB calls ...\n",
                     mixed_mib(memory_of(server.pid()).rss_kb).c_str());
        std::vector<std::thread> new_calls;
        for (int i = 0; i < 10; ++i) {
            new_calls.emplace_back([&, i] {
                MixedCaller caller(server, options.call_timeout_seconds);
                probes.at("sql_40mib").add(caller.call(large, false, i), false);
            });
        }
        for (auto& thread : new_calls) thread.join();
        for (auto& thread : readers) thread.join();
        max_sampled_kb = watch.max_sampled_rss_kb();
        capped = watch.capped();
    }
    const Memory after = memory_of(server.pid());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::sort(reader_seconds.begin(), reader_seconds.end());
    std::printf("%d slow readers (%ld B/s) of a 40 MiB SQL answer; settings:", options.slow_readers, options.reader_rate);
    for (const auto& [name, value] : options.settings) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n\n| idle RSS MiB | peak VmHWM MiB | max sampled RSS MiB | alive | run s |\n|---|---|---|---|---|\n");
    std::printf("| %s | %s | %s | %s | %.0f |\n", mixed_mib(idle.rss_kb).c_str(),
                mixed_mib(std::max(after.hwm_kb, max_sampled_kb)).c_str(), mixed_mib(max_sampled_kb).c_str(),
                capped ? "no (killed past the cap)" : "yes", seconds);
    std::printf("\nreaders:");
    for (const auto& [status, n] : reader_statuses) std::printf(" %s x%d", status.c_str(), n);
    if (!reader_seconds.empty()) {
        std::printf(" (read for %.0f to %.0f s)", reader_seconds.front(), reader_seconds.back());
    }
    std::printf("\n");
    print_tally("new calls while they read", probes);
    return 0;
}

// Reads one answer framed by its Content-Length whole; its status, or how it ended.
inline std::string read_whole_answer(SlowSocket& socket, std::chrono::seconds limit) {
    std::string head;
    const auto until = std::chrono::steady_clock::now() + limit;
    std::size_t end = std::string::npos;
    while (end == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (socket.read_some(&head, 65536, std::chrono::milliseconds(100)) == 0) return "closed";
        end = head.find("\r\n\r\n");
    }
    if (end == std::string::npos) return "no head";
    std::size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
        if (const auto at = head.find(name); at != std::string::npos && at < end) {
            length = std::stoul(head.substr(at + std::strlen(name)));
        }
    }
    std::size_t have = head.size() - end - 4;
    while (have < length && std::chrono::steady_clock::now() < until) {
        const long n = socket.read_some(nullptr, length - have, std::chrono::milliseconds(100));
        if (n == 0) return status_of(head) + " cut";
        if (n > 0) have += static_cast<std::size_t>(n);
    }
    return have >= length ? status_of(head) : status_of(head) + " unfinished";
}

inline int run_idle_readers(const HostileOptions& options) {
    if (!has_postgres(options, "--idle-readers")) return 2;
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    link_sql(server, options.postgres_url);
    const MixedCallSpec large = sql_40mib_call();
    const Memory idle = idle_after_one_call(server, options, large);

    constexpr int kAtOnce = 10;
    std::mutex mutex;
    std::map<std::string, int> statuses;
    std::map<std::string, CaseTally> probes;
    probes["sql_40mib"];
    std::vector<std::unique_ptr<SlowSocket>> kept(static_cast<std::size_t>(options.idle_readers));
    Memory with_idle;
    long max_sampled_kb = 0;
    bool capped = false;
    {
        RssWatch watch(server.pid(), options.rss_cap_mb);
        const std::string ask =
            raw_post("/connectors/sql/query", server.user(), large.body.dump(), large.body.dump().size(), false);
        for (int wave = 0; wave < options.idle_readers; wave += kAtOnce) {
            std::vector<std::thread> readers;
            for (int i = wave; i < std::min(options.idle_readers, wave + kAtOnce); ++i) {
                readers.emplace_back([&, i] {
                    auto socket = std::make_unique<SlowSocket>(server.port(), 0);
                    std::string_view rest(ask);
                    while (socket->open() && !rest.empty() && socket->send_some(rest, std::chrono::milliseconds(100))) {
                    }
                    const std::string status =
                        read_whole_answer(*socket, std::chrono::seconds(options.call_timeout_seconds));
                    const std::lock_guard lock(mutex);
                    statuses[status] += 1;
                    kept[static_cast<std::size_t>(i)] = std::move(socket);
                });
            }
            for (auto& thread : readers) thread.join();
        }
        std::fprintf(stderr, "%d answers read, the connections idle; settling %d s ...\n", options.idle_readers,
                     options.settle_seconds);
        std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
        with_idle = memory_of(server.pid());
        std::vector<std::thread> new_calls;
        for (int i = 0; i < 10; ++i) {
            new_calls.emplace_back([&, i] {
                MixedCaller caller(server, options.call_timeout_seconds);
                const CallOutcome outcome = caller.call(large, false, i);
                const std::lock_guard lock(mutex);
                probes.at("sql_40mib").add(outcome, false);
            });
        }
        for (auto& thread : new_calls) thread.join();
        max_sampled_kb = watch.max_sampled_rss_kb();
        capped = watch.capped();
    }
    const Memory after = memory_of(server.pid());
    std::printf("%d idle kept-alive connections after a 40 MiB SQL answer each; settings:", options.idle_readers);
    for (const auto& [name, value] : options.settings) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n\n| idle RSS MiB | RSS with them idle MiB | peak VmHWM MiB | alive |\n|---|---|---|---|\n");
    std::printf("| %s | %s | %s | %s |\n", mixed_mib(idle.rss_kb).c_str(), mixed_mib(with_idle.rss_kb).c_str(),
                mixed_mib(std::max(after.hwm_kb, max_sampled_kb)).c_str(), capped ? "no (killed past the cap)" : "yes");
    std::printf("\nanswers:");
    for (const auto& [status, n] : statuses) std::printf(" %s x%d", status.c_str(), n);
    std::printf("\n");
    print_tally("new calls with them idle", probes);
    return 0;
}

inline int run_trickled_bodies(const HostileOptions& options) {
    if (!has_postgres(options, "--trickled-bodies")) return 2;
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    link_sql(server, options.postgres_url);
    const MixedCallSpec large = sql_40mib_call();
    const MixedCallSpec issues = mixed_call_spec("list_issues");
    {
        MixedCaller warm(server, options.call_timeout_seconds);
        warm.call(large, false, 0);
        warm.call(issues, false, 0);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const Memory idle = memory_of(server.pid());

    std::mutex mutex;
    std::map<std::string, int> endings;  // "<declared>: <status or how it ended>"
    std::map<std::string, CaseTally> calls;
    calls["list_issues"];
    calls["sql_40mib"];
    long max_sampled_kb = 0;
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + std::chrono::seconds(options.road_seconds);
    {
        RssWatch watch(server.pid(), options.rss_cap_mb);
        std::vector<std::thread> bodies;
        for (int i = 0; i < options.trickled_bodies; ++i) {
            const bool big = i % 2 == 0;
            const std::size_t declared = big ? std::size_t{32} << 20 : 60 * 1024;
            const std::size_t first = big ? (std::size_t{63} << 18) : 59 * 1024;  // 15.75 MiB, 59 KiB
            bodies.emplace_back([&, big, declared, first] {
                SlowSocket socket(server.port(), 0);
                const std::string head = raw_post("/connectors/sql/query", {}, "", declared);
                const std::string body(first, ' ');
                std::string_view rest(head);
                while (socket.open() && !rest.empty() && socket.send_some(rest, std::chrono::milliseconds(100))) {
                }
                std::string answer;
                std::string_view part(body);
                bool gone = false;
                // The first part as fast as the server takes it, then a byte every 2 s.
                while (!gone && !part.empty() && std::chrono::steady_clock::now() < until) {
                    gone = !socket.send_some(part, std::chrono::milliseconds(100)) ||
                           socket.read_some(&answer, 65536, std::chrono::milliseconds(0)) == 0;
                    if (!answer.empty()) break;
                }
                while (!gone && answer.empty() && std::chrono::steady_clock::now() < until) {
                    std::string_view one(" ");
                    gone = !socket.send_some(one, std::chrono::milliseconds(100));
                    for (int w = 0; w < 20 && !gone && answer.empty(); ++w) {
                        gone = socket.read_some(&answer, 65536, std::chrono::milliseconds(100)) == 0;
                    }
                }
                const std::string how = !answer.empty() ? status_of(answer) : gone ? "closed" : "still open";
                std::lock_guard lock(mutex);
                endings[std::string(big ? "32 MiB" : "60 KiB") + ": " + how] += 1;
            });
        }
        std::vector<std::thread> callers;
        for (const char* name : {"list_issues", "sql_40mib"}) {
            callers.emplace_back([&, name] {
                MixedCaller caller(server, options.call_timeout_seconds);
                const bool is_sql = std::string(name) == "sql_40mib";
                std::this_thread::sleep_for(std::chrono::seconds(5));  // the bodies first
                for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
                    calls.at(name).add(caller.call(is_sql ? large : issues, false, n), false);
                    if (!is_sql) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        for (auto& thread : callers) thread.join();
        for (auto& thread : bodies) thread.join();
        max_sampled_kb = watch.max_sampled_rss_kb();
    }
    const Memory after = memory_of(server.pid());
    std::printf("%d trickled bodies without a key for %d s; settings:", options.trickled_bodies, options.road_seconds);
    for (const auto& [name, value] : options.settings) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n\n| idle RSS MiB | peak VmHWM MiB | max sampled RSS MiB |\n|---|---|---|\n");
    std::printf("| %s | %s | %s |\n", mixed_mib(idle.rss_kb).c_str(),
                mixed_mib(std::max(after.hwm_kb, max_sampled_kb)).c_str(), mixed_mib(max_sampled_kb).c_str());
    std::printf("\nbodies:");
    for (const auto& [how, n] : endings) std::printf(" [%s] x%d", how.c_str(), n);
    std::printf("\n");
    print_tally("calls meanwhile", calls);
    return 0;
}

inline int run_drained_at_cap(const HostileOptions& given) {
    HostileOptions options = given;
    options.settings.try_emplace("VESK_HTTP_MAX_CONNECTIONS", "300");
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    const MixedCallSpec issues = mixed_call_spec("list_issues");
    {
        MixedCaller warm(server, options.call_timeout_seconds);
        const CallOutcome outcome = warm.call(issues, false, 0);
        std::fprintf(stderr, "one list_issues call alone: %s in %.2f s\n", outcome.label.c_str(), outcome.seconds);
    }
    const std::string head = raw_post("/connectors/" + issues.plugin + "/" + issues.route, {}, "", std::size_t{1} << 20);
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::map<std::string, int> keyless;  // how each keyless connection ended: its status, or "no answer"
    std::vector<std::thread> tricklers;
    for (int i = 0; i < options.drained_at_cap; ++i) {
        tricklers.emplace_back([&] {
            while (!done) {
                SlowSocket socket(server.port(), 0);
                std::string_view rest(head);
                while (socket.open() && !rest.empty() && socket.send_some(rest, std::chrono::milliseconds(100))) {
                }
                // Its answer read or not, the caller goes on sending until the server closes.
                std::string answer;
                while (!done && socket.open()) {
                    const auto turn = std::chrono::steady_clock::now();
                    std::string_view one("x");
                    if (!socket.send_some(one, std::chrono::milliseconds(100))) break;
                    socket.read_some(answer.size() < 64 ? &answer : nullptr, 65536, std::chrono::milliseconds(900));
                    std::this_thread::sleep_until(turn + std::chrono::seconds(1));
                }
                const std::lock_guard lock(mutex);
                keyless[status_of(answer)] += 1;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::map<std::string, CaseTally> keyed;
    keyed["list_issues"];
    {
        MixedCaller caller(server, options.call_timeout_seconds);
        for (int n = 0; n < 100; ++n) keyed.at("list_issues").add(caller.call(issues, false, n), false);
    }
    done = true;
    for (auto& thread : tricklers) thread.join();
    std::printf("%d callers without a key trickling refused bodies at 1 byte/s; settings:", options.drained_at_cap);
    for (const auto& [name, value] : options.settings) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n\nkeyless connections:");
    for (const auto& [status, n] : keyless) std::printf(" %s x%d", status.c_str(), n);
    std::printf("\n");
    print_tally("keyed calls meanwhile", keyed);
    std::printf("\nkeyed calls answered 200: %d of 100\n", keyed.at("list_issues").count("200"));
    return 0;
}

}  // namespace vesk_bench
