#pragma once
// Hands the heap's free memory back to the system when a large piece of work has left it
// behind, from a thread of its own, instead of after every large request: a trim after
// each large answer made the next one fault the same pages in again. A process that
// serves (`vesk serve`, `vesk worker`) owns one for its life.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace vesk_core::memory {

// What one look at the process sees: the bytes the heap's arenas hold free and the bytes
// resident in memory.
struct HeapLook {
    std::size_t free_bytes = 0;
    std::size_t resident_bytes = 0;
};

// The heap's free bytes (heap_free_bytes) and the resident size (/proc/self/statm).
HeapLook look_at_heap() noexcept;
// The resident size alone, which costs no walk of the arenas.
std::size_t resident_bytes() noexcept;

// When to hand memory back, apart from any thread: once the resident size has grown by
// `large_bytes` past where it was after the last hand-back (or at the start), the heap
// holds at least that much free, and the resident size grew by less than that since the
// look before (the work that grew it has ended, or it would be handed memory to fault in
// again at once). The resident size it measures from
// follows it down, so memory the system got back by other roads is not counted twice.
// Memory freed after a hand-back does not grow the resident size (and the heap counts
// what a hand-back gave the system as free still), so a hand-back in the middle of a
// burst would be the last one: a process whose resident size has stayed still for
// kQuietLooks looks is handed back once, with `large_bytes` free, until its size moves.
class MemoryReturnRule {
public:
    static constexpr int kQuietLooks = 3;
    explicit MemoryReturnRule(std::size_t large_bytes) noexcept : large_bytes_(large_bytes) {}
    bool time_to_return(const HeapLook& now) noexcept;
    // After a hand-back: measures from the resident size that remains.
    void returned(const HeapLook& after) noexcept;

private:
    std::size_t large_bytes_;
    bool started_ = false;
    std::size_t base_resident_ = 0;
    std::size_t last_resident_ = 0;
    int quiet_looks_ = 0;        // looks in a row the resident size moved by little
    bool handed_back_since_moved_ = false;
};

class MemoryReturner {
public:
    struct Options {
        std::chrono::milliseconds period{std::chrono::seconds(5)};
        // Well above what a request keeps (kKeptHeapBytes per arena) and below an idle
        // server's size, so what stays after a hand-back is within twice the idle level.
        std::size_t large_bytes = std::size_t{16} << 20;
        // What a look sees and what handing back does (tests put their own).
        std::function<HeapLook()> look = look_at_heap;
        std::function<void()> give_back;  // empty: return_free_memory()
    };

    MemoryReturner();
    explicit MemoryReturner(Options options);
    // Stops the thread; no hand-back runs after this returns.
    ~MemoryReturner();
    MemoryReturner(const MemoryReturner&) = delete;
    MemoryReturner& operator=(const MemoryReturner&) = delete;

private:
    void watch();

    Options options_;
    MemoryReturnRule rule_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vesk_core::memory
