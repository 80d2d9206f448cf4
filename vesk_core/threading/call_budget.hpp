#pragma once
// What one call may make the server do outside and hold for it: every outside request it
// makes and every byte its walks and answer keep, counted together with the background
// tasks it queues, so that nested listings cannot multiply their caps. A handler or task
// holds a CallBudgetScope while it runs; the outbound client charges each request and
// PageWalk charges what a walk keeps, without code of their own in between.
//
// Past a limit the charge throws OutsideAnswerError (502) naming the service and the
// setting, as a walk stops at its page cap. Every byte a call holds is taken from its
// process's ServerBudget too (server_budget.hpp), and given back when the budget ends;
// a call the process has no room for is stopped with ServerBusy (503). Outside any scope
// (a command, a unit test) nothing is counted.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/call_secrets_slot.hpp"
#include "vesk_core/threading/server_budget.hpp"
#include "vesk_core/threading/shared_budget.hpp"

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
    // The process's budget (VESK_MAX_SERVER_BYTES) every call of it also holds its bytes
    // in; none: only the call's own limits hold.
    std::shared_ptr<ServerBudget> server{};
};

// Opens the shared counts of a budget, seeded with what it has spent so far; returns
// their id (carried with the tasks) and the counts.
using SharedBudgetOpener =
    std::function<std::pair<std::string, std::shared_ptr<SharedBudgetCounts>>(std::size_t requests, std::size_t kept)>;

class CallBudget {
public:
    explicit CallBudget(CallLimits limits = {});
    // A budget counted apart within a call (a fan-out's, a batch member's), which knows the
    // call's secrets and notes its own among them.
    CallBudget(CallLimits limits, std::shared_ptr<CallSecretsSlot> secrets);
    // A budget another process began: every charge goes to the shared counts `id`.
    CallBudget(CallLimits limits, std::string id, std::shared_ptr<SharedBudgetCounts> counts);
    // The same, with this process's part in it, which other budgets of the call here may
    // have spent before (RunningTaskBudgets).
    CallBudget(CallLimits limits, std::shared_ptr<SharedBudget> shared);
    // Gives back to the process what the call and its tasks held.
    ~CallBudget();
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

    // One outside request to `service` ("" when the caller does not know it). Once a limit
    // has stopped the call, this and keep throw the refusal that stopped it.
    void charge_request(std::string_view service);
    // Bytes the call keeps: records and texts carried across pages, an answer built.
    void keep(std::size_t bytes, std::string_view service);
    // The bytes of the call's answer, held with what its walks kept. Once a limit stopped
    // the call, its answer (the road's partial answer; its error is small) is held in
    // the process's budget and within a second allowance of the call's kept bytes, past
    // which the stop's own refusal is thrown again.
    void keep_answer(std::size_t bytes);
    // Bytes held only while the call works on them, until released. kCall: what the call
    // builds of them (the tree read from an answer or a body, a result being written),
    // counted with the kept bytes against VESK_MAX_WALK_BYTES and in the process's budget.
    // kProcess: what only passes through (an answer's text, the parser's buffers for it),
    // which other limits bound for the call, in the process's budget only.
    enum class Holding { kCall, kProcess };
    // Without `wait`, a process whose charges leave no room refuses a large call at once (a
    // caller holding a scarce resource, such as a database connection, must not hold it
    // while it waits for other calls to end); a call that stays small waits all the same, as
    // it keeps the resource briefly, and so does one refused on the resident size alone
    // (ServerBudget::take_unless_full), which falls as the calls ahead finish.
    void hold(std::size_t bytes, std::string_view service, Holding holding = Holding::kCall, bool wait = true);
    void release(std::size_t bytes, Holding holding = Holding::kCall) noexcept;
    // Stops the call at once, as a charge no wait could let in (never_fits.hpp), when
    // holding `more` bytes beyond what it holds of the process now it could never be let
    // in: a road about to make several charges is judged on them all before the first one
    // waits for room that could never be enough.
    void refuse_unless_it_could_hold(std::size_t more);
    // Bytes the call keeps that a limit of their own bounds (a code run's file data, under
    // CODE_INTERPRETER_MAX_RUN_BYTES): held in the process's budget only, until the call ends.
    void keep_in_process(std::size_t bytes);
    bool stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }
    // Whether the process's budget stopped the call (ServerBusy), not one of its own limits.
    bool stopped_by_server() const noexcept {
        return stopped() && stop_status_.load(std::memory_order_acquire) == 503;
    }
    // Throws the refusal that stopped the call, when one did.
    void throw_if_stopped() const {
        if (stopped()) throw_stopped();
    }
    // Bytes the heap grew by for the call (trees read, texts written), not limited: read
    // when the call ends, to hand memory back after large work only.
    void grew(std::size_t bytes) noexcept { grown_.fetch_add(bytes, std::memory_order_relaxed); }

    // The id under which other processes spend this budget: on the first call the counts
    // are opened with what was spent so far, and from then on every charge here goes to
    // them too. Later calls return the same id.
    std::string share(const SharedBudgetOpener& open);

    const CallLimits& limits() const noexcept { return limits_; }
    // The secrets of the call: what its outside requests carried as credentials (the
    // outbound client notes them as it sends; redaction/secrets_of_call.hpp reads them).
    CallSecretsSlot& secrets() const noexcept { return *secrets_; }
    const std::shared_ptr<CallSecretsSlot>& shared_secrets() const noexcept { return secrets_; }
    // What this process has spent of it.
    std::size_t requests() const noexcept { return requests_.load(std::memory_order_relaxed); }
    std::size_t kept_bytes() const noexcept { return kept_.load(std::memory_order_relaxed); }
    std::size_t grown_bytes() const noexcept { return grown_.load(std::memory_order_relaxed); }
    std::size_t held_bytes() const noexcept { return held_.load(std::memory_order_relaxed); }

private:
    // The total to hold against a limit: this process's when the budget is not shared, else
    // what its SharedBudget reckons.
    std::size_t shared_total(std::size_t local, std::size_t amount, bool requests);
    // Takes `bytes` from the process's budget; stops the call with 503 when it has no room.
    void take_from_server(std::size_t bytes, bool wait = true);
    [[noreturn]] void stop(std::string reason, int status = 502);
    // Stops the call for the process's want of room: 503, with the refusal's Retry-After.
    [[noreturn]] void stop_for_room(std::string reason, unsigned retry_after_seconds);
    [[noreturn]] void throw_stopped() const;

    CallLimits limits_;
    std::shared_ptr<CallSecretsSlot> secrets_;
    std::atomic<std::size_t> requests_{0};
    std::atomic<std::size_t> kept_{0};
    std::atomic<std::size_t> grown_{0};
    std::atomic<std::size_t> held_{0};         // held for now for the call (hold / release, kCall)
    std::atomic<std::size_t> server_held_{0};  // taken from limits_.server
    std::atomic<std::size_t> answered_after_stop_{0};
    std::atomic<bool> stopped_{false};
    mutable std::mutex stop_mutex_;
    std::string stop_reason_;  // the first refusal, given again to every later charge
    std::atomic<int> stop_status_{502};
    unsigned retry_after_seconds_ = 0;
    std::mutex share_mutex_;
    std::shared_ptr<SharedBudget> shared_owner_;
    std::atomic<SharedBudget*> shared_{nullptr};  // set once, owned by shared_owner_
};

// Makes `budget` the calling thread's for the scope's length; the one it replaces comes
// back at its end. A null budget counts nothing. What the thread holds in hand for the
// call (hold_in_hand) is released at the scope's end.
class CallBudgetScope {
public:
    explicit CallBudgetScope(std::shared_ptr<CallBudget> budget) noexcept;
    ~CallBudgetScope();
    CallBudgetScope(const CallBudgetScope&) = delete;
    CallBudgetScope& operator=(const CallBudgetScope&) = delete;

    CallBudget* budget_of_scope() const noexcept { return budget_.get(); }
    const std::shared_ptr<CallBudget>& shared_budget() const noexcept { return budget_; }
    void hold_in_hand(std::size_t bytes, std::string_view service, CallBudget::Holding holding);
    void put_down() noexcept;
    // The thread allocates from the heavy-work arena until the scope ends: its call holds
    // more than an ordinary call builds (memory/heavy_work_arena.hpp).
    void move_to_heavy_work_arena(memory::HeavyWorkArenas& arenas) noexcept {
        if (!heavy_work_arena_ && !heavy_work_ended_) heavy_work_arena_.emplace(arenas);
    }
    // The call's heavy work is done (its answer is built): the thread allocates from its own
    // arena again, and what it holds later does not move it back. What it allocates next for
    // the connection, other threads keep: the event loop keeps the memory of the handlers it
    // ran for reuse, for as long as its thread lives, and a block of the heavy-work arena kept
    // so would keep that arena from ever being destroyed.
    void end_heavy_work() noexcept {
        heavy_work_arena_.reset();
        heavy_work_ended_ = true;
    }

private:
    std::shared_ptr<CallBudget> budget_;
    CallBudgetScope* previous_;
    std::size_t in_hand_for_call_ = 0;
    std::size_t in_hand_for_process_ = 0;
    bool heavy_work_ended_ = false;
    std::optional<memory::HeavyWorkArena> heavy_work_arena_;  // left after the rest
};

// Bytes the calling thread's call holds for this object's length (a request body being
// read and parsed, a result being written): charged as they grow, given back at the end.
// Outside any call nothing is counted.
class HeldBytes {
public:
    explicit HeldBytes(CallBudget::Holding holding = CallBudget::Holding::kCall, bool wait = true) noexcept
        : holding_(holding), wait_(wait) {}
    ~HeldBytes() { reset(); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // Holds `bytes` more for the call; throws the call's refusal past its limits.
    void add(std::size_t bytes, std::string_view service);
    // Holds enough more that `total` bytes are held, in steps of `step`, so a text that
    // grows a little at a time is charged a few times, not at every append.
    void grow_to(std::size_t total, std::size_t step, std::string_view service) {
        if (total > bytes_) add(std::max(total - bytes_, step), service);
    }
    void reset() noexcept;
    std::size_t bytes() const noexcept { return bytes_; }

private:
    CallBudget::Holding holding_;
    bool wait_;
    std::shared_ptr<CallBudget> budget_;
    std::size_t bytes_ = 0;
};

// The budget of the call the calling thread serves now, or null outside any scope; a task
// queued now shares it.
CallBudget* current_call_budget() noexcept;
std::shared_ptr<CallBudget> shared_call_budget();

// The calling thread's budget, when it has one: charge_request / keep / grew.
void charge_outside_request(std::string_view service);
void keep_call_bytes(std::size_t bytes, std::string_view service);
void keep_answer_bytes(std::size_t bytes);
void keep_process_bytes(std::size_t bytes);
// The outside answer (or body) the calling thread works on for its call now: the tree read
// from it (CallBudget::hold, kCall) held until the thread's next outside request puts it
// down (put_down_in_hand), or the scope ends. A walk keeps what it carries to the next
// page with keep_call_bytes.
void hold_in_hand(std::size_t bytes, std::string_view service);
void put_down_in_hand() noexcept;
// CallBudget::refuse_unless_it_could_hold for the calling thread's call, when it has one.
void refuse_unless_call_could_hold(std::size_t more);
// Holds in hand, for the process (kProcess), what an answer's text that grew to `total`
// bytes needs beyond the `held` bytes it holds already (updated), a step of 64 KiB at
// least, so an answer that arrives in pieces is charged a few times, not at every piece.
void hold_growing_text_in_hand(std::size_t& held, std::size_t total);
// Whether a limit has stopped the calling thread's call: a road that goes on past one
// item's failure does not go on past this one.
bool call_stopped() noexcept;
// A road that turns an item's failure into part of its answer (a partial answer, a file
// left out) calls this in its catch: a call the process's budget stopped is not answered as
// if one item failed, but ends with its ServerBusy (503), on every road.
void rethrow_server_stop();
// The outside requests the calling thread's call may still make of VESK_MAX_CALL_REQUESTS
// (none once a limit stopped it; no limit outside any call), so that a fan-out can bound
// itself to what it could fetch.
std::size_t call_requests_room() noexcept;
// What the calling thread's call may still keep and hold of VESK_MAX_WALK_BYTES (no limit
// outside any call).
std::size_t call_bytes_room() noexcept;
void note_heap_growth(std::size_t bytes) noexcept;

}  // namespace vesk_core::threading
