#pragma once
// Gives the heap's free memory back to the system. glibc keeps what a thread freed in
// that thread's arena for later use, so after one large parse a worker would stay that
// size for good; calling this after large, rare work keeps the process near its idle size.
namespace vesk_core::helpers {

void return_free_memory() noexcept;

// Calls return_free_memory() when it goes out of scope, if `when` was true: declared
// before the values of a large piece of work, it runs once they are gone.
class ReturnFreeMemoryAtEnd {
public:
    explicit ReturnFreeMemoryAtEnd(bool when) noexcept : when_(when) {}
    ~ReturnFreeMemoryAtEnd() {
        if (when_) return_free_memory();
    }
    ReturnFreeMemoryAtEnd(const ReturnFreeMemoryAtEnd&) = delete;
    ReturnFreeMemoryAtEnd& operator=(const ReturnFreeMemoryAtEnd&) = delete;

private:
    bool when_;
};

}  // namespace vesk_core::helpers
