#pragma once
// What one call may make the server do outside and hold for it: every outside request it
// makes and every byte its walks and answer keep, counted together with the background
// tasks it queues, so that nested listings cannot multiply their caps. A handler or task
// holds a CallBudgetScope while it runs; the outbound client charges each request and
// PageWalk charges what a walk keeps, without code of their own in between.
//
// Past a limit the charge throws OutsideAnswerError (502) naming the service and the
// setting, as a walk stops at its page cap. Outside any scope (a command, a unit test)
// nothing is counted.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk_core::threading {

// Defaults far above real use: GitHub lets one token make 5,000 REST requests an hour.
inline constexpr std::size_t kDefaultMaxCallRequests = 20'000;
inline constexpr std::size_t kDefaultMaxWalkBytes = std::size_t{256} << 20;
// Every real answer of every service fits: the outbound client holds at most 64 MiB of text.
inline constexpr std::size_t kDefaultMaxAnswerTreeBytes = std::size_t{512} << 20;

struct CallLimits {
    std::size_t max_requests = kDefaultMaxCallRequests;                // VESK_MAX_CALL_REQUESTS
    std::size_t max_kept_bytes = kDefaultMaxWalkBytes;                 // VESK_MAX_WALK_BYTES
    std::size_t max_answer_tree_bytes = kDefaultMaxAnswerTreeBytes;    // VESK_MAX_ANSWER_TREE_BYTES, per answer
};

// Where a budget spent by several processes is counted (the task queue's Redis road): the
// call's totals, which every process adds its own spending to.
class SharedBudgetCounts {
public:
    virtual ~SharedBudgetCounts() = default;
    // Adds to the shared totals and returns the new total; throws when they cannot be reached.
    virtual std::size_t add_requests(std::size_t count) = 0;
    virtual std::size_t add_kept(std::size_t bytes) = 0;
    // How long a budget whose counts failed goes on without asking them again.
    virtual std::chrono::milliseconds retry_after() const noexcept { return std::chrono::seconds(1); }
};

// The part of each limit a process may spend while the shared counts cannot be reached, when
// it has never seen their totals (so cannot know what remains): 1/16.
inline constexpr std::size_t kUnseenSharedBudgetDivisor = 16;

// Opens the shared counts of a budget, seeded with what it has spent so far; returns
// their id (carried with the tasks) and the counts.
using SharedBudgetOpener =
    std::function<std::pair<std::string, std::shared_ptr<SharedBudgetCounts>>(std::size_t requests, std::size_t kept)>;

class CallBudget {
public:
    explicit CallBudget(CallLimits limits = {}) noexcept : limits_(limits) {}
    // A budget another process began: every charge goes to the shared counts `id`.
    CallBudget(CallLimits limits, std::string id, std::shared_ptr<SharedBudgetCounts> counts);
    ~CallBudget();
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

    // One outside request to `service` ("" when the caller does not know it). Once a limit
    // has stopped the call, this and keep throw the refusal that stopped it.
    void charge_request(std::string_view service);
    // Bytes the call keeps: records and texts carried across pages, an answer built.
    void keep(std::size_t bytes, std::string_view service);
    // The bytes of the call's answer, held with what its walks kept; nothing once a limit
    // stopped the call, whose answer (its error, or the road's partial answer) holds no
    // more than was kept before.
    void keep_answer(std::size_t bytes);
    bool stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }
    // Bytes the heap grew by for the call (trees read, texts written), not limited: read
    // when the call ends, to hand memory back after large work only.
    void grew(std::size_t bytes) noexcept { grown_.fetch_add(bytes, std::memory_order_relaxed); }

    // The id under which other processes spend this budget: on the first call the counts
    // are opened with what was spent so far, and from then on every charge here goes to
    // them too. Later calls return the same id.
    std::string share(const SharedBudgetOpener& open);

    const CallLimits& limits() const noexcept { return limits_; }
    // What this process has spent of it.
    std::size_t requests() const noexcept { return requests_.load(std::memory_order_relaxed); }
    std::size_t kept_bytes() const noexcept { return kept_.load(std::memory_order_relaxed); }
    std::size_t grown_bytes() const noexcept { return grown_.load(std::memory_order_relaxed); }

private:
    // The total to hold against a limit: this process's when the budget is not shared; the
    // shared one when its counts answer; while they cannot be reached, the total they last
    // gave plus what this process spent since (the limit less 1/16 of it when they never
    // answered), asking them again at most once per retry_after() with what was counted
    // meanwhile.
    std::size_t shared_total(std::size_t local, std::size_t amount, bool requests);
    // The totals of one limit as this process knows them.
    struct SharedSpending {
        std::atomic<std::size_t> seen{0};     // the last total the counts gave
        std::atomic<bool> known{false};       // whether they ever gave one
        std::size_t unsent = 0;               // spent here since, not yet added to them
    };
    static void note_shared_total(SharedSpending& spending, std::size_t total) noexcept;
    std::size_t count_unshared(bool requests, std::size_t amount, const char* error);
    std::size_t reckoned_total(const SharedSpending& spending, std::size_t limit) const noexcept;
    // Adds what was spent here meanwhile to the counts; whether they took all of it.
    bool send_unsent(SharedBudgetCounts& counts);
    [[noreturn]] void stop(std::string reason);
    [[noreturn]] void throw_stopped() const;

    CallLimits limits_;
    std::atomic<std::size_t> requests_{0};
    std::atomic<std::size_t> kept_{0};
    std::atomic<std::size_t> grown_{0};
    std::atomic<bool> stopped_{false};
    mutable std::mutex stop_mutex_;
    std::string stop_reason_;  // the first refusal, given again to every later charge
    std::mutex share_mutex_;
    std::string shared_id_;
    std::shared_ptr<SharedBudgetCounts> shared_owner_;
    std::atomic<SharedBudgetCounts*> shared_{nullptr};  // set once, owned by shared_owner_
    std::atomic<bool> shared_failed_{false};           // the counts failed: counted here until they answer
    std::mutex unshared_mutex_;                        // guards the members below and each `unsent`
    SharedSpending shared_requests_;
    SharedSpending shared_kept_;
    std::chrono::steady_clock::time_point retry_at_{};
    bool warned_unshared_ = false;                     // one warning per call
};

// Makes `budget` the calling thread's for the scope's length; the one it replaces comes
// back at its end. A null budget counts nothing.
class CallBudgetScope {
public:
    explicit CallBudgetScope(std::shared_ptr<CallBudget> budget) noexcept;
    ~CallBudgetScope();
    CallBudgetScope(const CallBudgetScope&) = delete;
    CallBudgetScope& operator=(const CallBudgetScope&) = delete;

private:
    std::shared_ptr<CallBudget> budget_;
    const std::shared_ptr<CallBudget>* previous_;
};

// The budget of the call the calling thread serves now, or null outside any scope; a task
// queued now shares it.
CallBudget* current_call_budget() noexcept;
std::shared_ptr<CallBudget> shared_call_budget();

// The calling thread's budget, when it has one: charge_request / keep / grew.
void charge_outside_request(std::string_view service);
void keep_call_bytes(std::size_t bytes, std::string_view service);
void keep_answer_bytes(std::size_t bytes);
// Whether a limit has stopped the calling thread's call: a road that goes on past one
// item's failure does not go on past this one.
bool call_stopped() noexcept;
void note_heap_growth(std::size_t bytes) noexcept;

}  // namespace vesk_core::threading
