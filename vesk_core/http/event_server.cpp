#include "vesk_core/http/event_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "vesk_core/helpers/kept_capacity.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http/next_request_wait.hpp"
#include "vesk_core/http/request_from_wire.hpp"
#include "vesk_core/http/request_parser.hpp"
#include "vesk_core/http/response_wire.hpp"
#include "vesk_core/http/stop_grace.hpp"
#include "vesk_core/http/worker_pool.hpp"
#include "vesk_core/threading/abandonment.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"
#include "vesk_core/threading/never_fits.hpp"
#include "vesk_core/threading/server_budget.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/short_slice.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_core::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often each I/O thread looks for connections past their deadline.
constexpr auto kSweepEvery = 250ms;
constexpr auto kLaneQuietBeforeCacheHandBack = 2s;
constexpr std::size_t kReadChunk = 16 * 1024;
// Reads in one go before the I/O thread turns to its other connections.
constexpr int kReadsPerTurn = 64;
// Once no more is sent, what the client still sends is read and dropped for a while before
// the connection closes (a lingering close, as nginx's lingering_close): closed with bytes
// unread, the connection would be reset, and a client still sending would lose the answer
// waiting in its socket. The drain ends at the client's own close, after `quiet` without a
// byte, after `most` in all, or once `bytes` were dropped.
struct Linger {
    std::size_t bytes;
    Clock::duration quiet;
    Clock::duration most;
};
// After an answer that closes the connection: the client has sent its request whole.
constexpr Linger kAfterAnswer{1024 * 1024, 2s, 2s};
// After a refusal of a request whose body was not read whole (past the body limit, no room
// for it, no key): a client that does not wait for 100 Continue sends all of it before it
// reads the answer. Dropped bytes cost no memory, only the time, which is bounded as
// nginx's lingering_time bounds it.
constexpr Linger kAfterRefusal{std::size_t{512} << 20, 2s, 30s};
// How much of a body is read before its head is judged: enough for every ordinary call,
// little for a caller without a key.
constexpr std::size_t kUnjudgedBodyBytes = 64 * 1024;
// The share of the process's budget the bodies read before their heads are judged may hold.
constexpr std::size_t kUnjudgedShare = 16;
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

std::int64_t ticks_now() { return Clock::now().time_since_epoch().count(); }
std::int64_t ticks_after(std::chrono::seconds delay) {
    return ticks_now() + std::chrono::duration_cast<Clock::duration>(delay).count();
}

const std::shared_ptr<spdlog::logger>& http_log() {
    static const auto logger = log::get("vesk_core.http");
    return logger;
}

ParserLimits limits_of(const ServerSettings& settings) {
    return ParserLimits{settings.max_head_bytes, settings.max_headers, settings.max_body_bytes};
}

std::size_t io_threads_of(const ServerSettings& settings) { return std::max<std::size_t>(1, settings.io_threads); }

// Open connections close as their callers finish, so a wait helps; where it is met often,
// the cap is the setting to raise.
constexpr unsigned kConnectionsRetryAfterSeconds = 1;
std::string too_many_connections_answer(std::size_t cap) {
    const std::string body = R"({"detail":"The server has as many open connections as VESK_HTTP_MAX_CONNECTIONS allows ()" +
                             std::to_string(cap) + "); try again in " + std::to_string(kConnectionsRetryAfterSeconds) +
                             R"( s, or raise VESK_HTTP_MAX_CONNECTIONS."})";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nRetry-After: " + std::to_string(kConnectionsRetryAfterSeconds) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Who may touch a connection. Exactly one thread owns it at a time: the I/O thread while
// an asynchronous wait or write is pending, the worker while its request is handled. The
// owner hands it on by starting an asynchronous operation (whose completion runs on the
// I/O thread) or by queueing the session on the pool. The I/O thread's sweeper reads only
// phase and deadline, and ends a connection only through shutdown(2), which is safe
// beside whatever its owner is doing; the descriptor is closed by the I/O thread alone.
enum class Phase : std::uint8_t { Waiting, Handling, Writing, Closing, Closed };

class Session;

struct Lane {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
    asio::steady_timer sweep_timer{context};
    std::list<std::shared_ptr<Session>> sessions;  // touched on this lane's thread only
    bool finishing = false;                        // likewise: no more sweeps once set
    // Its connections only being drained (lingering), and how many of them the acceptor has
    // asked the lane to close to make room: read by the acceptor's thread.
    std::atomic<std::size_t> lingering{0};
    std::atomic<std::size_t> closings_asked{0};
    // What the lane's thread freed in a burst goes back once the lane is quiet.
    memory::QuietThreadCache cache{kLaneQuietBeforeCacheHandBack};
    std::thread thread;
};

}  // namespace

struct EventServer::Engine {
    Engine(const ServerSettings& s, Dispatch d, BackgroundRunner& b, HeadCheck h, RefusalWriter r)
        : settings(s),
          limits(limits_of(s)),
          dispatch(std::move(d)),
          head_check(std::move(h)),
          refusal_writer(std::move(r)),
          background(b),
          cores(ServerSettings::usable_cores()),
          too_many_connections(too_many_connections_answer(s.max_connections)),
          workers(s.threads, s.running_workers) {
        for (std::size_t i = 0; i < io_threads_of(s); ++i) lanes.push_back(std::make_unique<Lane>());
    }

    void accept_next();
    void on_accept(const boost::system::error_code& error, Socket socket, Lane& lane);
    // At the cap: asks the lane with most connections only being drained to close its
    // oldest, so the new one takes its place; false when none is left to close.
    bool make_room_by_closing_a_drained_connection();
    static void close_oldest_drained_connection(Lane& lane);
    void arm_sweep(Lane& lane);
    void sweep(Lane& lane);
    void begin_stop();
    // The stop's grace is over: what still runs is abandoned, streams and writes are cut.
    bool past_stop_grace(std::int64_t now) const {
        return stopping.load() && now > stop_began.load() + std::chrono::duration_cast<Clock::duration>(kStopGrace).count();
    }
    bool stream_cut_off() const { return past_stop_grace(ticks_now()); }
    void connection_closed() {
        if (connections.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
    }

    const ServerSettings settings;
    const ParserLimits limits;
    const Dispatch dispatch;
    const HeadCheck head_check;
    const RefusalWriter refusal_writer;
    BackgroundRunner& background;
    const std::size_t cores;  // for the next-request wait: is the caller nearly alone?
    // The whole answer to a connection past VESK_HTTP_MAX_CONNECTIONS, sent as it is accepted.
    const std::string too_many_connections;

    // Declared before the lanes: sessions, which the lanes destroy, report here.
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> unjudged_bytes{0};  // body bytes read before their heads were judged
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> stop_began{0};
    std::atomic<bool> serving{false};
    bool started = false;  // run() began (under mutex)

    std::vector<std::unique_ptr<Lane>> lanes;
    std::optional<tcp::acceptor> acceptor;  // on the first lane
    std::optional<asio::steady_timer> accept_retry;
    std::size_t next_lane = 0;
    WorkerPool workers;  // after the lanes: joined first, so no job outlives them
};

namespace {

// The bytes of a request body being read, held in the process's budget (VESK_MAX_SERVER_BYTES)
// as they arrive, before any worker or call budget exists: many large bodies at once are
// refused 503 on the I/O thread instead of filling the memory. Never waits (the I/O threads
// may not block); given back when a worker takes the request (its call then holds the body)
// or the connection ends.
class ReadingBodyBytes {
public:
    explicit ReadingBodyBytes(std::shared_ptr<threading::ServerBudget> server) : server_(std::move(server)) {}
    ~ReadingBodyBytes() { give_back(); }
    ReadingBodyBytes(const ReadingBodyBytes&) = delete;
    ReadingBodyBytes& operator=(const ReadingBodyBytes&) = delete;

    // False when the process has no room for a body of `size` bytes.
    bool grow_to(std::size_t size) noexcept {
        if (!server_ || size <= held_ || size < kCountedFrom) return true;
        const std::size_t more = size - held_;
        if (!server_->try_take(more, size)) {
            refused_ = more;
            return false;
        }
        held_ += more;
        return true;
    }
    void give_back() noexcept {
        if (server_) server_->give_back(std::exchange(held_, 0));
    }
    // Whether the process has room now for a body of `size` bytes, without taking it.
    bool fits_now(std::size_t size) noexcept {
        const std::size_t before = held_;
        if (!grow_to(size)) return false;
        if (server_) server_->give_back(std::exchange(held_, before) - before);
        return true;
    }
    // The answer to the charge grow_to or fits_now last refused (before give_back).
    threading::BudgetRefusal refusal() const {
        return threading::refusal_of(*server_, refused_, held_ + refused_, "the request was refused");
    }
    // The refusal of a body declaring `size` bytes that no wait for other calls would let
    // in; none when it might be held.
    std::optional<std::string> never_fits(std::size_t size) const {
        if (!server_ || size <= held_ || size < kCountedFrom) return std::nullopt;
        return threading::refusal_before(*server_, size - held_, size, "the request was refused");
    }

private:
    // An ordinary body (a tool call, a query) is not worth a charge, and a step of its own
    // would hold far more than it.
    static constexpr std::size_t kCountedFrom = 64 * 1024;

    std::shared_ptr<threading::ServerBudget> server_;
    std::size_t held_ = 0;
    std::size_t refused_ = 0;
};

// The bytes of a body read before its head has been judged, counted across the engine:
// many callers without a key, each sending a little and slowly, hold no more than a small
// share of the process's budget together.
class UnjudgedBodyBytes {
public:
    UnjudgedBodyBytes(std::atomic<std::size_t>& total, const threading::ServerBudget* server)
        : total_(total), limit_(server ? server->limit() / kUnjudgedShare : std::numeric_limits<std::size_t>::max()) {}
    ~UnjudgedBodyBytes() { give_back(); }
    UnjudgedBodyBytes(const UnjudgedBodyBytes&) = delete;
    UnjudgedBodyBytes& operator=(const UnjudgedBodyBytes&) = delete;

    // False when the share is full.
    bool grow_to(std::size_t size) noexcept {
        if (size <= held_) return true;
        const std::size_t more = size - held_;
        if (total_.fetch_add(more, std::memory_order_relaxed) + more > limit_) {
            total_.fetch_sub(more, std::memory_order_relaxed);
            return false;
        }
        held_ = size;
        return true;
    }
    void give_back() noexcept {
        if (held_ != 0) total_.fetch_sub(std::exchange(held_, 0), std::memory_order_relaxed);
    }

private:
    std::atomic<std::size_t>& total_;
    const std::size_t limit_;
    std::size_t held_ = 0;
};

// An answer's bytes the socket has not taken yet, charged to the process's budget while
// they wait for a slow reader and given back as they are written. The answer is already
// in memory, so the charge is never refused: it makes new calls wait instead.
class UnsentAnswerBytes {
public:
    explicit UnsentAnswerBytes(threading::ServerBudget* server) noexcept : server_(server) {}
    ~UnsentAnswerBytes() { release(); }
    UnsentAnswerBytes(const UnsentAnswerBytes&) = delete;
    UnsentAnswerBytes& operator=(const UnsentAnswerBytes&) = delete;

    // `unsent` bytes wait now (at most what is held already is kept).
    void waiting(std::size_t unsent) noexcept {
        if (!server_ || unsent <= held_) return;
        server_->take_regardless(unsent - held_);
        held_ = unsent;
    }
    void sent(std::size_t bytes) noexcept {
        if (held_ == 0) return;
        const std::size_t back = std::min(bytes, held_);
        held_ -= back;
        server_->give_back(back);
    }
    void release() noexcept {
        if (held_ != 0) server_->give_back(std::exchange(held_, 0));
    }

private:
    threading::ServerBudget* server_;
    std::size_t held_ = 0;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(EventServer::Engine& engine, Lane& lane, Socket socket)
        : engine_(engine),
          lane_(lane),
          socket_(std::move(socket)),
          parser_(engine.limits),
          next_wait_(std::chrono::microseconds(engine.settings.next_request_wait_microseconds)),
          body_bytes_(engine.settings.call_limits.server),
          unjudged_(engine.unjudged_bytes, engine.settings.call_limits.server.get()),
          unsent_(engine.settings.call_limits.server.get()) {
        parser_.hold_body_to_room();  // room made, and charged, as the body arrives (consume)
    }
    ~Session() { engine_.connection_closed(); }

    // On the lane's thread, once.
    void start(std::list<std::shared_ptr<Session>>::iterator place) {
        place_ = place;
        boost::system::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        socket_.non_blocking(true, ignored);
        const auto peer = socket_.remote_endpoint(ignored);
        if (!ignored) {
            remote_addr_ = peer.address().to_string();
            remote_port_ = peer.port();
        }
        set_deadline(engine_.settings.head_timeout_seconds);
        if (read_requests() == Next::Dispatch) hand_to_worker();
    }

    // On the lane's thread: ends the connection when its deadline has passed (or the
    // server stops and no request of it is being handled, or the stop's grace is over);
    // a request still being handled then is abandoned.
    void sweep(std::int64_t now, bool stopping, bool past_grace) {
        const Phase phase = phase_.load();
        if (phase == Phase::Closed) return;
        if (phase == Phase::Handling) {
            if (past_grace) abandonment_.abandon(threading::AbandonReason::kStopping);
            return;
        }
        const bool expired = now > deadline_.load();
        // A body is due and has not come whole within its time, or nothing of it came within
        // the read time-out (a head whose body never comes): the wait ends at once, and
        // on_readable answers 408.
        const std::int64_t body_due_by = body_deadline_.load();
        if (phase == Phase::Waiting && body_due_by != kNoDeadline && (now > body_due_by || expired) &&
            !body_late_.exchange(true)) {
            boost::system::error_code ignored;
            socket_.cancel(ignored);
            return;
        }
        if (phase == Phase::Closing) {
            if (expired || stopping) close_now();
        } else if (expired || (stopping && phase == Phase::Waiting) || past_grace) {
            ::shutdown(socket_.native_handle(), SHUT_RDWR);  // the pending operation ends and closes
        }
    }

    // On the lane's thread. While a worker handles a request the lane reads nothing of the
    // connection, so it asks the socket whether the caller is still there: the caller
    // closed (or reset) it, and the handler's outside calls are refused from now on.
    bool handling() const noexcept { return phase_.load() == Phase::Handling; }
    // On the lane's thread: its answer is written and what its caller still sends is only
    // being dropped, so closing it now loses the caller nothing it would still be given.
    bool only_draining() const noexcept { return phase_.load() == Phase::Closing; }
    void give_place() { close_now(); }
    int descriptor() noexcept { return fd(); }
    void caller_gone() noexcept { abandonment_.abandon(threading::AbandonReason::kCallerGone); }

private:
    enum class Next { Dispatch, Waiting, Closed };
    enum class Sent { Done, Deferred, Broken };

    int fd() { return socket_.native_handle(); }

    void set_deadline(std::time_t seconds) {
        deadline_ = std::min(ticks_after(std::chrono::seconds(seconds)), body_deadline_.load());
    }

    // Owner: parses what is held and what the socket has, until a request is whole, the
    // socket is drained (a wait is started) or the connection ends.
    Next read_requests() {
        if (!pending_.empty()) {
            const std::string held = std::exchange(pending_, {});
            if (const auto next = consume(held)) return *next;
        }
        char buffer[kReadChunk];
        for (int turn = 0; turn < kReadsPerTurn; ++turn) {
            const auto n = ::recv(fd(), buffer, sizeof buffer, 0);
            if (n > 0) {
                if (const auto next = consume(std::string_view(buffer, static_cast<std::size_t>(n)))) return *next;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_readable();
                return Next::Waiting;
            }
            close_on_lane();  // the peer closed, or the socket failed
            return Next::Closed;
        }
        // A fast sender: give the lane's other connections a turn, then go on.
        phase_ = Phase::Waiting;
        asio::post(lane_.context, [self = shared_from_this()] { self->on_readable({}); });
        return Next::Waiting;
    }

    // Feeds bytes to the parser; a result when the request is whole or refused.
    std::optional<Next> consume(std::string_view bytes) {
        const bool was_started = parser_.started();
        const bool was_in_body = parser_.awaiting_body();
        std::size_t used = parser_.feed(bytes);
        // The body's room grows in steps as it arrives, each charged before it is made: a
        // caller holds what it has sent (and at most half as much again), whatever length
        // it declared, however slowly it sends the rest.
        while (parser_.wants_body_room()) {
            const bool unjudged = !head_judged_ && engine_.head_check;
            if (unjudged && parser_.request().body.size() >= kUnjudgedBodyBytes) break;  // judged first (below)
            const std::size_t room =
                unjudged ? std::min(parser_.next_body_room(), kUnjudgedBodyBytes) : parser_.next_body_room();
            if (!body_bytes_.grow_to(room)) {
                refuse_for_room(body_bytes_.refusal());
                return Next::Closed;
            }
            parser_.make_body_room(room);
            used += parser_.feed(bytes.substr(used));
        }
        switch (parser_.state()) {
            case RequestParser::State::Complete:
                pending_.assign(bytes.substr(used));  // the next pipelined request, if any
                body_read();
                return Next::Dispatch;
            case RequestParser::State::Failed:
                refuse();
                return Next::Closed;
            case RequestParser::State::Body: {
                if (!was_in_body) {
                    body_deadline_ = ticks_after(std::chrono::seconds(engine_.settings.body_read_seconds));
                }
                const std::size_t body = parser_.request().body.size();
                if (!head_judged_ && engine_.head_check) {
                    if (!unjudged_.grow_to(body)) {
                        refuse_for_room(unjudged_full());
                        return Next::Closed;
                    }
                    if (body + parser_.body_bytes_due() > kUnjudgedBodyBytes) {
                        pending_.assign(bytes.substr(used));
                        judge_head();
                        return Next::Waiting;
                    }
                }
                if (!ready_for_body(!was_in_body && parser_.request().expects_continue)) return Next::Closed;
                set_deadline(engine_.settings.read_timeout_seconds);
                return std::nullopt;
            }
            case RequestParser::State::Head:
                if (!was_started && parser_.started()) set_deadline(engine_.settings.head_timeout_seconds);
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Owner: the body is read on (its head passed, or is not judged first); false when it is
    // refused instead. A body whose declared length no wait for other calls would let in
    // is refused from its head, at once and without Retry-After, whether or not the caller
    // waits for 100 Continue: the answer is written first, and a caller sending its body
    // regardless reads it after the lingering close has dropped what it sent. With
    // `continue_due` (the head asks for 100 Continue), a body the process has no room for
    // now is refused too, before the caller sends it. Either way nothing is charged for the
    // body until it arrives (consume).
    bool ready_for_body(bool continue_due) {
        if (!body_sized_up_) {
            body_sized_up_ = true;
            const auto declared = static_cast<std::size_t>(parser_.declared_body_size());
            if (auto never = body_bytes_.never_fits(declared)) {
                refuse_for_room({std::move(*never), 0});
                return false;
            }
            if (continue_due && !body_bytes_.fits_now(declared)) {
                refuse_for_room(body_bytes_.refusal());
                return false;
            }
        }
        if (continue_due) send_continue();
        return true;
    }

    static void send_continue_on(int descriptor) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        ::send(descriptor, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void send_continue() { send_continue_on(fd()); }

    // Owner: the request's body is whole (or no longer read); its deadline and what it
    // held unjudged end.
    void body_read() {
        if (body_deadline_.load(std::memory_order_relaxed) != kNoDeadline) body_deadline_ = kNoDeadline;
        unjudged_.give_back();
    }

    // Lane's thread: a large body is due; a worker judges its head before more is read.
    void judge_head() { to_worker(&Session::judge_head_on_worker); }

    // Worker: the head check may read the store, which the I/O threads may not wait on.
    void judge_head_on_worker() {
        try {
            judge_head_now();
        } catch (const std::exception& error) {
            http_log()->error("Judging a request's head failed: {}", error.what());
            close_on_lane();
        }
    }

    void judge_head_now() {
        const WireRequest& wire = parser_.request();
        Request head;
        WireRequest copy{wire.method, wire.target, wire.minor_version, wire.headers, {}, wire.keep_alive,
                         wire.expects_continue};
        (void)fill_request(std::move(copy), head);  // a form's refusal needs its body: judged later
        head.set_remote(remote_addr_, remote_port_);
        std::optional<HeadRefusal> refusal;
        try {
            refusal = engine_.head_check(head);
        } catch (...) {
            refusal = HeadRefusal{error_response(std::current_exception()), false};
        }
        if (refusal && !refusal->after_dropped_body) {
            body_read();
            answer_and_close(refusal->answer);
            return;
        }
        if (refusal) {
            parser_.drop_body();
            answer_after_body_ = std::move(refusal->answer);
        }
        head_judged_ = true;
        asio::post(lane_.context, [self = shared_from_this()] { self->head_passed(); });
    }

    // Lane's thread: the head passed; the body is read on.
    void head_passed() {
        if (!socket_.is_open()) return;
        phase_ = Phase::Waiting;
        unjudged_.give_back();
        if (!ready_for_body(parser_.request().expects_continue)) return;
        set_deadline(engine_.settings.read_timeout_seconds);
        if (read_requests() == Next::Dispatch) hand_to_worker();
    }

    // Lane's thread: the whole body did not come within VESK_BODY_READ_SECONDS, or none of
    // it for VESK_HTTP_READ_TIMEOUT_SECONDS.
    void answer_late_body() {
        const bool whole_late = ticks_now() > body_deadline_.load();
        body_read();
        Response answer = refusal_answer(
            408, whole_late ? "The request body did not arrive within VESK_BODY_READ_SECONDS (" +
                                  std::to_string(engine_.settings.body_read_seconds) + " s); the request was refused."
                            : "No more of the request body arrived within VESK_HTTP_READ_TIMEOUT_SECONDS (" +
                                  std::to_string(engine_.settings.read_timeout_seconds) +
                                  " s); the request was refused.");
        answer_and_close(answer);
    }

    void wait_readable() {
        phase_ = Phase::Waiting;
        socket_.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this()](const boost::system::error_code& error) {
                               self->on_readable(error);
                           });
    }

    // Lane's thread.
    void on_readable(const boost::system::error_code& error) {
        if (!socket_.is_open()) return;
        if (body_late_.exchange(false) && phase_ == Phase::Waiting) {
            answer_late_body();
            return;
        }
        if (error) {
            close_now();
            return;
        }
        if (phase_ == Phase::Closing) {
            drain();
            return;
        }
        if (answered_at_) {
            next_wait_.came_after(NextRequestWait::Clock::now() - *answered_at_);
            answered_at_.reset();
        }
        if (read_requests() == Next::Dispatch) hand_to_worker();
    }

    void hand_to_worker() { to_worker(&Session::serve); }

    // Lane's thread: the connection is handled on a worker now, its read deadline off.
    void to_worker(void (Session::*work)()) {
        phase_ = Phase::Handling;
        deadline_ = kNoDeadline;
        WorkerPool::Job job = [self = shared_from_this(), work] { ((*self).*work)(); };
        if (!engine_.workers.submit(job)) close_on_lane();
    }

    // Worker: answers the request the parser holds, and the ones pipelined after it.
    void serve() {
        // Everything done for this connection's callers, their handlers' and streams'
        // outside calls among it, ends when the lane learns they have gone.
        const threading::AbandonmentScope for_this_caller(abandonment_);
        try {
            serve_requests();
        } catch (const std::exception& error) {
            http_log()->error("Serving a connection failed: {}", error.what());
            close_on_lane();
        } catch (...) {
            http_log()->error("Serving a connection failed with an unknown error");
            close_on_lane();
        }
    }

    void serve_requests() {
        for (;;) {
            WireRequest wire = std::move(parser_.request());
            parser_.reset();
            head_judged_ = false;
            body_sized_up_ = false;
            std::optional<Response> refused_from_head = std::exchange(answer_after_body_, std::nullopt);
            body_bytes_.give_back();  // the call holds the body from here
            ++served_;
            const int minor = wire.minor_version;
            const bool head_only = wire.method == "HEAD";
            bool keep_alive = wire.keep_alive && served_ < engine_.settings.keep_alive_max_count &&
                              engine_.settings.keep_alive_seconds > 0;

            // What this call and the background tasks it queues may ask of outside
            // services and keep of their answers.
            threading::CallBudgetScope for_this_call(
                std::make_shared<threading::CallBudget>(engine_.settings.call_limits));
            // The body is the call's to hold until it is answered.
            threading::HeldBytes body_held{threading::CallBudget::Holding::kProcess};
            Request request;
            Response response;
            if (refused_from_head) {
                response = std::move(*refused_from_head);
            } else if (const auto refusal = fill_request(std::move(wire), request)) {
                response = refusal_for(request.method(), request.path(), refusal->status, refusal->detail);
                keep_alive = false;
            } else if (auto no_room = hold_body(body_held, request)) {
                response = std::move(*no_room);
            } else {
                request.set_remote(remote_addr_, remote_port_);
                response = engine_.dispatch(request);
            }
            // A whole answer is built; a streamed one is built while it is sent.
            const bool streamed = response.is_streamed() && !head_only;
            if (!streamed) for_this_call.end_heavy_work();
            if (http_log()->should_log(spdlog::level::debug)) {
                http_log()->debug("{} {} {} from {}", request.method(), request.path(), response.status(), remote_addr_);
            }
            // A stop that came while the handler ran ends the connection after this answer.
            if (asks_to_close(response) || engine_.stopping) keep_alive = false;
            auto tasks = request.background_tasks().take();

            const Sent sent = streamed ? send_stream(response, keep_alive, minor)
                                       : send_whole(response, head_only, keep_alive, minor, tasks);
            for_this_call.end_heavy_work();
            if (sent == Sent::Deferred) return;  // the lane finishes the write and goes on
            engine_.background.submit(std::move(tasks));
            if (sent == Sent::Broken) {
                close_on_lane();
                return;
            }
            if (!keep_alive) {
                linger_on_lane();
                return;
            }
            set_deadline(engine_.settings.keep_alive_seconds);
            answered();
            // A busy pool has better use for the thread than waiting on one client.
            if (pending_.empty() && !engine_.workers.over_limit() &&
                next_wait_.worth_waiting(engine_.connections.load(), engine_.cores)) {
                await_next_briefly();
            }
            if (read_requests() != Next::Dispatch) return;
            answered_at_.reset();  // it came while the worker held the connection
            // Requests waiting for a place go first; this one queues behind them.
            if (engine_.workers.over_limit()) {
                hand_to_worker();
                return;
            }
        }
    }

    // Worker: the call's answer when its budget has no room for the body it sent.
    std::optional<Response> hold_body(threading::HeldBytes& held, const Request& request) const {
        try {
            held.add(request.body().size(), {});
            return std::nullopt;
        } catch (const ServerBusy& refused) {
            Response answer = refusal_for(request.method(), request.path(), 503, refused.message());
            if (refused.retry_after_seconds() > 0) {
                answer.set_header("Retry-After", std::to_string(refused.retry_after_seconds()));
            }
            return answer;
        } catch (...) {
            return error_response(std::current_exception());
        }
    }

    // The answer to a refusal of a request to `method` `path`, in the form of its endpoint.
    Response refusal_for(std::string_view method, std::string_view path, int status, std::string_view detail) const {
        if (!engine_.refusal_writer) return detail_response(status, detail);
        return engine_.refusal_writer(method, path, status, detail);
    }

    // Owner: the answer to a refusal of the request being read: in the form of the endpoint
    // its head names once its request line is read (an MCP endpoint's is a JSON-RPC error),
    // else {"detail": ...}.
    Response refusal_answer(int status, std::string_view detail) {
        const WireRequest& wire = parser_.request();
        if (wire.target.empty() || wire.target.front() != '/') return detail_response(status, detail);
        const std::string_view target(wire.target);
        return refusal_for(wire.method, helpers::percent_decode(target.substr(0, target.find('?')), false), status, detail);
    }

    // Worker: a client that sends its next request as soon as it has the answer (most
    // API callers) is served again here, without a trip through the lane and the pool.
    void await_next_briefly() {
        const auto wait_us = engine_.settings.next_request_wait_microseconds;
        if (wait_us <= 0) return;
        pollfd wanted{fd(), POLLIN, 0};
        const timespec wait{static_cast<std::time_t>(wait_us / 1000000), (wait_us % 1000000) * 1000};
        const threading::BlockingRegion waiting;
        next_wait_.waited(::ppoll(&wanted, 1, &wait, nullptr) != 0);
    }

    // Owner: the answer is sent and the connection kept; the next request's delay is
    // timed if it comes through the lane.
    void answered() {
        answered_at_ = NextRequestWait::Clock::now();
    }

    // The head and a known body, in one write when the socket takes it; what it does not
    // take is left to the lane, so a slow reader holds no worker.
    Sent send_whole(Response& response, bool head_only, bool keep_alive, int minor,
                    std::vector<BackgroundTask>& tasks) {
        out_body_ = response.take_body();
        const bool with_body = status_allows_body(response.status());
        out_head_.clear();
        // A sized stream answering HEAD announces the length its GET would send.
        const std::size_t length = response.stream_length() ? static_cast<std::size_t>(*response.stream_length())
                                                            : out_body_.size();
        if (!append_head(out_head_, response, with_body ? length : 0, keep_alive, minor)) {
            http_log()->error("An endpoint's answer holds a header that would break the response; answered 500");
            Response fallback = detail_response(500, "Internal Server Error");
            out_body_ = fallback.take_body();
            out_head_.clear();
            append_head(out_head_, fallback, out_body_.size(), keep_alive, minor);
        }
        if (head_only || !with_body) out_body_.clear();
        out_sent_ = 0;
        for (;;) {
            const std::size_t total = out_head_.size() + out_body_.size();
            if (out_sent_ == total) {
                let_go_of_answer();
                return Sent::Done;
            }
            const auto n = send_pending();
            if (n > 0) {
                out_sent_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            let_go_of_answer();
            return Sent::Broken;
        }
        after_write_ = std::move(tasks);
        close_after_write_ = !keep_alive;
        // Charged before the call gives its bytes back, so the process never counts it free.
        unsent_.waiting(out_head_.size() + out_body_.size() - out_sent_);
        write_rest();
        return Sent::Deferred;
    }

    // Owner: the socket has taken the answer (or never will): its bytes go back now rather
    // than when the next answer replaces them, so a kept-alive connection left idle after
    // a large answer holds what one that never answered holds.
    void let_go_of_answer() noexcept {
        // A swap, not an assignment: a string assigned an empty (short) one keeps its buffer.
        std::string().swap(out_body_);
        helpers::clear_keeping_at_most(out_head_);
        out_sent_ = 0;
    }

    // One sendmsg of what is left of head and body.
    ssize_t send_pending() {
        std::array<iovec, 2> parts{};
        int count = 0;
        if (out_sent_ < out_head_.size()) {
            parts[count++] = {out_head_.data() + out_sent_, out_head_.size() - out_sent_};
            if (!out_body_.empty()) parts[count++] = {out_body_.data(), out_body_.size()};
        } else {
            const std::size_t at = out_sent_ - out_head_.size();
            parts[count++] = {out_body_.data() + at, out_body_.size() - at};
        }
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = static_cast<std::size_t>(count);
        return ::sendmsg(fd(), &message, MSG_NOSIGNAL);
    }

    // Owner: waits for the socket to take more of the answer, on the lane.
    void write_rest() {
        phase_ = Phase::Writing;
        set_deadline(engine_.settings.write_timeout_seconds);
        socket_.async_wait(tcp::socket::wait_write,
                           [self = shared_from_this()](const boost::system::error_code& error) {
                               self->on_writable(error);
                           });
    }

    // Lane's thread.
    void on_writable(const boost::system::error_code& error) {
        if (!socket_.is_open()) return;
        const std::size_t total = out_head_.size() + out_body_.size();
        while (!error && out_sent_ < total) {
            const auto n = send_pending();
            if (n > 0) {
                out_sent_ += static_cast<std::size_t>(n);
                unsent_.sent(static_cast<std::size_t>(n));
                set_deadline(engine_.settings.write_timeout_seconds);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                write_rest();
                return;
            }
            break;
        }
        engine_.background.submit(std::exchange(after_write_, {}));
        const bool written = !error && out_sent_ == total;
        let_go_of_answer();
        unsent_.release();
        if (!written) {
            close_now();
        } else if (close_after_write_) {
            linger();
        } else {
            set_deadline(engine_.settings.keep_alive_seconds);
            answered();
            if (read_requests() == Next::Dispatch) hand_to_worker();
        }
    }

    // Worker: a streamed answer, each chunk sent before the producer's write returns, so
    // the socket's pace holds the producer back and nothing piles up in memory. A sized
    // stream goes out as it is under its Content-Length; any other one is chunked.
    Sent send_stream(Response& response, bool keep_alive, int minor) {
        const bool sized = response.stream_length().has_value();
        // HTTP/1.0 has no chunks: an unsized body ends where the connection does.
        const bool chunked = !sized && minor == 1;
        if (!sized && !chunked) keep_alive = false;
        std::string out;
        const auto framing = sized ? std::optional<std::size_t>(*response.stream_length()) : std::nullopt;
        if (!append_head(out, response, framing, keep_alive, minor)) {
            http_log()->error("An endpoint's answer holds a header that would break the response; answered 500");
            Response fallback = detail_response(500, "Internal Server Error");
            out.clear();
            append_head(out, fallback, fallback.body().size(), false, minor);
            send_blocking(out + fallback.body());
            return Sent::Broken;  // closes
        }
        if (!status_allows_body(response.status())) return send_blocking(out) ? Sent::Done : Sent::Broken;
        bool ok = true;
        bool overran = false;
        std::uint64_t remaining = sized ? *response.stream_length() : 0;
        const StreamWriter write = [&](std::string_view chunk) {
            if (!ok || engine_.stream_cut_off()) return ok = false;
            if (chunk.empty()) return true;  // an empty chunk would end a chunked body
            if (sized) {
                if (chunk.size() > remaining) {
                    overran = true;
                    chunk = chunk.substr(0, static_cast<std::size_t>(remaining));
                }
                remaining -= chunk.size();
                // The head leaves with the first chunk; the chunk itself is never copied.
                ok = (out.empty() || send_blocking(out)) && send_blocking(chunk);
                out.clear();
                return ok = ok && !overran;
            }
            if (chunked) append_chunk(out, chunk);
            else out.append(chunk);
            ok = send_blocking(out);
            out.clear();
            return ok;
        };
        try {
            if (const auto& producer = response.producer(); producer && *producer) (*producer)(write);
        } catch (const std::exception& error) {
            http_log()->error("Streamed response failed: {}", error.what());
            return Sent::Broken;
        } catch (...) {
            http_log()->error("Streamed response failed with an unknown error");
            return Sent::Broken;
        }
        if (overran) {
            http_log()->error("A sized stream wrote more than its announced length; the connection is closed");
            return Sent::Broken;
        }
        if (!ok) return Sent::Broken;
        if (sized) {
            if (remaining != 0) {
                http_log()->error("A sized stream ended {} bytes short of its announced length; the connection "
                                  "is closed",
                                  remaining);
                return Sent::Broken;
            }
            return out.empty() || send_blocking(out) ? Sent::Done : Sent::Broken;
        }
        if (chunked) out.append(kLastChunk);
        if (!send_blocking(out)) return Sent::Broken;
        return chunked ? Sent::Done : Sent::Broken;  // without chunks, closing ends the body
    }

    // Worker: sends all of bytes, waiting at most the write timeout for each bit of progress.
    // What waits for the reader meanwhile stays charged to the process (a stream's chunk).
    bool send_blocking(std::string_view bytes) {
        const int wait_ms = static_cast<int>(engine_.settings.write_timeout_seconds * 1000);
        while (!bytes.empty()) {
            const auto n = ::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                unsent_.sent(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                unsent_.waiting(bytes.size());
                pollfd wanted{fd(), POLLOUT, 0};
                const threading::BlockingRegion slow_reader;
                if (::poll(&wanted, 1, wait_ms) > 0 && !(wanted.revents & (POLLERR | POLLHUP))) continue;
            }
            unsent_.release();
            return false;
        }
        unsent_.release();
        return true;
    }

    // Owner: answers the parser's refusal and closes.
    void refuse() {
        const WireRefusal refusal = parser_.refusal();
        Response answer = refusal_answer(refusal.status, refusal.detail);
        answer_and_close(answer);
    }

    // Owner: answers a request that is not served (its body perhaps not read) and closes
    // the connection, lingering for what the caller still sends.
    void answer_and_close(Response& answer) {
        linger_ = kAfterRefusal;
        std::vector<BackgroundTask> none;
        switch (send_whole(answer, false, false, 1, none)) {
            case Sent::Done: linger_on_lane(); break;
            case Sent::Deferred: break;  // the lane lingers once it is written
            case Sent::Broken: close_on_lane(); break;
        }
    }

    // The refusal of a body when the bodies read before their heads were judged fill their
    // share: other callers hold it, so this one may try again.
    // Only a process with a budget has such a share to fill (UnjudgedBodyBytes).
    threading::BudgetRefusal unjudged_full() const {
        return threading::no_room_now_refusal(*engine_.settings.call_limits.server, "the request was refused");
    }

    // Owner: the process has no room for the body being read: the caller may try again
    // when other calls hold what it needs (`refusal` says).
    void refuse_for_room(const threading::BudgetRefusal& refusal) {
        Response answer = refusal_answer(503, refusal.text);
        if (refusal.retry_after_seconds > 0) answer.set_header("Retry-After", std::to_string(refusal.retry_after_seconds));
        body_bytes_.give_back();
        body_read();
        answer_and_close(answer);
    }

    void linger_on_lane() {
        asio::dispatch(lane_.context, [self = shared_from_this()] { self->linger(); });
    }
    void close_on_lane() {
        asio::dispatch(lane_.context, [self = shared_from_this()] { self->close_now(); });
    }

    // Lane's thread: no more is sent; what the client still sends is read and dropped for
    // a short while, then the connection closes.
    // The half-close tells the client the answer is whole while its own sending goes on.
    void linger() {
        if (!socket_.is_open()) return;
        phase_ = Phase::Closing;
        if (!counted_lingering_) {
            counted_lingering_ = true;
            ++lane_.lingering;
        }
        linger_ends_ = ticks_now() + linger_.most.count();
        deadline_ = std::min(linger_ends_, ticks_now() + linger_.quiet.count());
        ::shutdown(fd(), SHUT_WR);
        drain();
    }

    void drain() {
        char buffer[kReadChunk];
        for (;;) {
            const auto n = ::recv(fd(), buffer, sizeof buffer, 0);
            if (n > 0) {
                drained_ += static_cast<std::size_t>(n);
                if (drained_ > linger_.bytes) break;
                deadline_ = std::min(linger_ends_, ticks_now() + linger_.quiet.count());
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                socket_.async_wait(tcp::socket::wait_read,
                                   [self = shared_from_this()](const boost::system::error_code& error) {
                                       self->on_readable(error);
                                   });
                return;
            }
            break;
        }
        close_now();
    }

    // Lane's thread.
    void close_now() {
        if (phase_ == Phase::Closed) return;
        const auto self = shared_from_this();  // the lane's list may hold the last reference
        phase_ = Phase::Closed;
        if (std::exchange(counted_lingering_, false)) --lane_.lingering;
        unsent_.release();
        unjudged_.give_back();
        boost::system::error_code ignored;
        socket_.close(ignored);
        lane_.sessions.erase(place_);
    }

    EventServer::Engine& engine_;
    Lane& lane_;
    Socket socket_;
    std::list<std::shared_ptr<Session>>::iterator place_;
    std::string remote_addr_;
    int remote_port_ = -1;

    std::atomic<Phase> phase_{Phase::Waiting};
    std::atomic<std::int64_t> deadline_{kNoDeadline};
    // When the body being read must be whole (VESK_BODY_READ_SECONDS); set by the owner,
    // read by the sweep, which sets body_late_ for on_readable once it has passed.
    std::atomic<std::int64_t> body_deadline_{kNoDeadline};
    std::atomic<bool> body_late_{false};
    // Set by the lane (the caller has gone, the stop's grace is over), seen by the worker.
    threading::Abandonment abandonment_;

    // The owner's alone.
    RequestParser parser_;
    std::string pending_;  // bytes read past the request being handled
    std::size_t served_ = 0;
    NextRequestWait next_wait_;
    // Set from an answer until the next request's first bytes come through the lane.
    std::optional<NextRequestWait::Clock::time_point> answered_at_;
    std::string out_head_;
    std::string out_body_;
    std::size_t out_sent_ = 0;
    std::vector<BackgroundTask> after_write_;
    bool close_after_write_ = false;
    std::size_t drained_ = 0;
    Linger linger_ = kAfterAnswer;
    std::int64_t linger_ends_ = kNoDeadline;
    bool counted_lingering_ = false;  // in lane_.lingering
    // What the body being read holds of the process's budget until a worker takes it.
    ReadingBodyBytes body_bytes_;
    // Whether the head check passed the request being read; what its body holds until then.
    bool head_judged_ = false;
    bool body_sized_up_ = false;  // the body being read was judged by its declared length (ready_for_body)
    std::optional<Response> answer_after_body_;  // a refusal sent once the dropped body is read
    UnjudgedBodyBytes unjudged_;
    // What an answer waiting for its reader holds of the process's budget.
    UnsentAnswerBytes unsent_;
};

}  // namespace

void EventServer::Engine::accept_next() {
    Lane& target = *lanes[next_lane++ % lanes.size()];
    acceptor->async_accept(target.context, [this, &target](const boost::system::error_code& error, Socket socket) {
        on_accept(error, std::move(socket), target);
    });
}

void EventServer::Engine::on_accept(const boost::system::error_code& error, Socket socket, Lane& lane) {
    if (error == asio::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
    if (error) {
        // Out of descriptors or memory: wait a little instead of spinning on the error.
        if (threading::is_descriptor_limit(error.value())) {
            threading::say_descriptor_limit("a caller's connection");
        } else {
            http_log()->warn("Accepting a connection failed: {}", error.message());
        }
        accept_retry->expires_after(100ms);
        accept_retry->async_wait([this](const boost::system::error_code& retry_error) {
            if (!retry_error && acceptor && acceptor->is_open()) accept_next();
        });
        return;
    }
    if (connections.load() >= settings.max_connections && !make_room_by_closing_a_drained_connection()) {
        ::send(socket.native_handle(), too_many_connections.data(), too_many_connections.size(),
               MSG_NOSIGNAL | MSG_DONTWAIT);
        boost::system::error_code ignored;
        socket.close(ignored);
    } else {
        ++connections;
        auto session = std::make_shared<Session>(*this, lane, std::move(socket));
        asio::post(lane.context, [session, &lane]() mutable {
            lane.sessions.push_front(session);
            session->start(lane.sessions.begin());
        });
    }
    accept_next();
}

// The acceptor's thread alone asks. A connection only being drained holds its place for up
// to kAfterRefusal.most, so callers trickling refused bodies would otherwise shut every
// other caller out for that long; as nginx's lingering close and Envoy's overload manager
// do, such a connection is the first to go when connections run short. The new one is
// counted at once, the drained one closed on its lane a moment later: the cap is passed by
// at most the closings asked for and not yet done.
bool EventServer::Engine::make_room_by_closing_a_drained_connection() {
    Lane* chosen = nullptr;
    std::size_t most = 0;
    for (auto& lane : lanes) {
        const std::size_t draining = lane->lingering.load();
        const std::size_t asked = lane->closings_asked.load();
        if (draining > asked && draining - asked > most) {
            most = draining - asked;
            chosen = lane.get();
        }
    }
    if (chosen == nullptr) return false;
    ++chosen->closings_asked;
    asio::post(chosen->context, [chosen] {
        close_oldest_drained_connection(*chosen);
        --chosen->closings_asked;
    });
    return true;
}

// Lane's thread. One that ended by itself meanwhile made the room already.
void EventServer::Engine::close_oldest_drained_connection(Lane& lane) {
    // New connections go to the front: the oldest are at the back.
    for (auto it = lane.sessions.rbegin(); it != lane.sessions.rend(); ++it) {
        if ((*it)->only_draining()) {
            const auto session = *it;
            session->give_place();
            return;
        }
    }
}

void EventServer::Engine::arm_sweep(Lane& lane) {
    lane.sweep_timer.expires_after(kSweepEvery);
    lane.sweep_timer.async_wait([this, &lane](const boost::system::error_code& error) {
        // A sweep already due when the lane was told to finish would otherwise re-arm.
        if (error || lane.finishing) return;
        sweep(lane);
        lane.cache.tick(memory::QuietThreadCache::Clock::now());
        arm_sweep(lane);
    });
}

void EventServer::Engine::sweep(Lane& lane) {
    const auto now = ticks_now();
    const bool stop = stopping.load();
    const bool past_grace = past_stop_grace(now);
    std::vector<pollfd> asked;
    std::vector<Session*> handled;
    for (auto it = lane.sessions.begin(); it != lane.sessions.end();) {
        const auto session = *it++;  // sweep() may remove this one from the list
        session->sweep(now, stop, past_grace);
        if (session->handling()) {
            asked.push_back({session->descriptor(), POLLRDHUP, 0});
            handled.push_back(session.get());
        }
    }
    // One poll for every connection whose request is being handled: a caller that closed
    // its side (or reset the connection) has gone, as a reverse proxy judges it.
    if (asked.empty() || ::poll(asked.data(), asked.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) handled[i]->caller_gone();
    }
}

void EventServer::Engine::begin_stop() {
    if (stopping.exchange(true)) return;
    stop_began = Clock::now().time_since_epoch().count();
    background.abandon_at(Clock::now() + kStopGrace);
    if (!lanes.empty()) {
        asio::post(lanes.front()->context, [this] {
            boost::system::error_code ignored;
            if (acceptor) acceptor->close(ignored);
            if (accept_retry) accept_retry->cancel();
        });
    }
    for (auto& lane : lanes) asio::post(lane->context, [this, raw = lane.get()] { sweep(*raw); });
    std::lock_guard lock(mutex);
    changed.notify_all();
}

EventServer::EventServer(const ServerSettings& settings, Dispatch dispatch, BackgroundRunner& background,
                         HeadCheck head_check, RefusalWriter refusal_writer)
    : engine_(std::make_unique<Engine>(settings, std::move(dispatch), background, std::move(head_check),
                                       std::move(refusal_writer))) {}

EventServer::~EventServer() {
    stop();
    engine_->workers.shutdown();
}

int EventServer::bind(const std::string& host, int port) {
    Engine& e = *engine_;
    boost::system::error_code error;
    tcp::endpoint endpoint;
    const auto address = asio::ip::make_address(host, error);
    if (!error) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(e.lanes.front()->context);
        const auto found = resolver.resolve(host, std::to_string(port), error);
        if (error || found.empty()) return -1;
        endpoint = found.begin()->endpoint();
    }
    tcp::acceptor acceptor(e.lanes.front()->context);
    acceptor.open(endpoint.protocol(), error);
    // SO_REUSEADDR lets a restart bind at once past TIME_WAIT; SO_REUSEPORT is not set,
    // so a port in use fails instead of being shared with another server.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(SOMAXCONN, error);
    if (error) return -1;
    const int bound = acceptor.local_endpoint(error).port();
    if (error) return -1;
    e.acceptor.emplace(std::move(acceptor));
    e.accept_retry.emplace(e.lanes.front()->context);
    return bound;
}

void EventServer::run() {
    Engine& e = *engine_;
    {
        std::lock_guard lock(e.mutex);
        if (e.stopping || !e.acceptor) {
            boost::system::error_code ignored;
            if (e.acceptor) e.acceptor->close(ignored);
            return;
        }
        e.started = true;
    }
    e.accept_next();
    for (auto& lane : e.lanes) {
        e.arm_sweep(*lane);
        lane->thread = std::thread([raw = lane.get()] {
            threading::ask_for_short_slice();
            raw->context.run();
        });
    }
    e.serving = true;
    {
        std::unique_lock lock(e.mutex);
        e.changed.wait(lock, [&] { return e.stopping.load(); });
        // In-flight requests finish; idle connections are closed by the sweeps.
        e.changed.wait(lock, [&] { return e.connections.load() == 0; });
    }
    for (auto& lane : e.lanes) {
        asio::post(lane->context, [raw = lane.get()] {
            raw->finishing = true;
            raw->sweep_timer.cancel();
            raw->guard.reset();
        });
    }
    for (auto& lane : e.lanes) {
        if (lane->thread.joinable()) lane->thread.join();
    }
    e.serving = false;
}

void EventServer::stop() {
    Engine& e = *engine_;
    e.begin_stop();
    // Never served: nothing runs on the lanes, so the listening socket is closed here.
    std::lock_guard lock(e.mutex);
    boost::system::error_code ignored;
    if (!e.started && e.acceptor) e.acceptor->close(ignored);
}

bool EventServer::running() const noexcept { return engine_->serving.load(); }

std::size_t EventServer::open_connections() const noexcept { return engine_->connections.load(); }

}  // namespace vesk_core::http
