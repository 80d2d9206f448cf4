#pragma once
// One process's part in a call budget that several processes spend (the task queue's Redis
// road): the counts they all add to, the totals this process last saw of them, and what it
// spent while they could not be reached. The CallBudgets of the call's work in this process
// spend it; it may outlive them (RunningTaskBudgets keeps it while what they spent has not
// reached the counts), so that spending is added once the counts answer and the call's later
// tasks here go on from what this process knows, not from nothing.
//
// While the counts cannot be reached, this process may spend only its share of what remained
// when it last saw them: the remainder divided by the processes that spend the budget, as the
// counts last said, so that all of them together stay within it; one that never saw them may
// spend 1/16 of the limit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace vesk_core::threading {

// Where a budget spent by several processes is counted: the call's totals, which every
// process adds its own spending to.
class SharedBudgetCounts {
public:
    virtual ~SharedBudgetCounts() = default;
    // Adds to the shared totals and returns the new total; throws when they cannot be reached.
    virtual std::size_t add_requests(std::size_t count) = 0;
    virtual std::size_t add_kept(std::size_t bytes) = 0;
    // How many processes spend the budget as the counts said when last reached (the call's
    // own and every worker that ran one of its tasks), at least 1.
    virtual std::size_t sharers() const noexcept { return 1; }
    // How long a budget whose counts failed goes on without asking them again.
    virtual std::chrono::milliseconds retry_after() const noexcept { return std::chrono::seconds(1); }
};

// The part of each limit a process may spend while the shared counts cannot be reached, when
// it has never seen their totals (so cannot know what remains): 1/16.
inline constexpr std::size_t kUnseenSharedBudgetDivisor = 16;

class SharedBudget {
public:
    SharedBudget(std::string id, std::shared_ptr<SharedBudgetCounts> counts) noexcept
        : id_(std::move(id)), counts_(std::move(counts)) {}
    // Adds what was spent here while the counts failed, once more, so that the processes
    // still spending the call's budget see it.
    ~SharedBudget();
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;

    // The id other processes spend it under (carried with the tasks).
    const std::string& id() const noexcept { return id_; }
    // The counts were opened with these totals: the call spent alone until now.
    void opened_with(std::size_t requests, std::size_t kept) noexcept;

    // Adds `amount` to the requests (or the kept bytes) and returns the total to hold
    // against `limit`: the shared one when the counts answer; while they cannot be reached,
    // the limit less this process's share of what remained, plus what it spent since,
    // asking them again at most once per retry_after() with what was counted meanwhile.
    std::size_t add(bool requests, std::size_t amount, std::size_t limit);

    // Whether the counts failed since they last took what was spent here: then some of it
    // may not have reached them. Without a lock, so that asking never waits on a count.
    bool has_unsent() const noexcept { return failed_.load(std::memory_order_acquire); }
    // When the counts failed and are due to be asked again, adds what was spent here
    // meanwhile; false when they were asked and could not be reached.
    bool send_unsent_when_due();

private:
    // The totals of one limit as this process knows them.
    struct Spending {
        std::atomic<std::size_t> seen{0};  // the last total the counts gave
        std::atomic<bool> known{false};    // whether they ever gave one
        std::size_t unsent = 0;            // spent here since, not yet added to them
    };
    Spending& spending_of(bool requests) noexcept { return requests ? requests_ : kept_; }
    static void note_total(Spending& spending, std::size_t total) noexcept;
    // Adds `amount` to the counts of one limit and returns their total, putting back what
    // they lost when it is below the total this process saw before (a restarted store).
    std::size_t add_to_counts(bool requests, std::size_t amount);
    std::size_t count_unsent(bool requests, std::size_t amount, std::size_t limit, const char* error);
    std::size_t reckoned_total(const Spending& spending, std::size_t limit) const noexcept;
    // Adds what was spent here meanwhile to the counts; whether they took all of it.
    bool send_unsent();

    const std::string id_;
    const std::shared_ptr<SharedBudgetCounts> counts_;
    std::atomic<bool> failed_{false};  // the counts failed: counted here until they answer
    std::mutex unsent_mutex_;          // guards the members below and each `unsent`
    Spending requests_;
    Spending kept_;
    std::chrono::steady_clock::time_point retry_at_{};
    bool warned_ = false;              // one warning per budget
    std::mutex restore_mutex_;         // one thread puts back what the counts lost
};

}  // namespace vesk_core::threading
