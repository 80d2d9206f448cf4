#pragma once
// Where a call keeps the secrets its outside requests carried. The budget carries the slot to
// the call's counted parts and background tasks, and knows nothing of what it holds: the
// layer that hides secrets (vesk_core/redaction/secrets_of_call.hpp) fills it at the call's
// first noted credential and reads it at every text it hides. A call that sends none pays for
// an empty slot alone.
#include <atomic>
#include <memory>
#include <mutex>

namespace vesk_core::threading {

class CallSecretsSlot {
public:
    // What the slot holds, as the layer above defines it.
    class Held {
    public:
        virtual ~Held() = default;
    };
    using Make = std::unique_ptr<Held> (*)();

    CallSecretsSlot() = default;
    CallSecretsSlot(const CallSecretsSlot&) = delete;
    CallSecretsSlot& operator=(const CallSecretsSlot&) = delete;

    // What the slot holds, made by `make` at the first call on any thread of the call.
    Held& held_or_made(Make make) {
        if (Held* held = held_.load(std::memory_order_acquire)) return *held;
        const std::lock_guard lock(mutex_);
        if (!owner_) {
            owner_ = make();
            held_.store(owner_.get(), std::memory_order_release);
        }
        return *owner_;
    }
    // What the slot holds, or null while nothing was made.
    const Held* held() const noexcept { return held_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::unique_ptr<Held> owner_;  // under mutex_
    std::atomic<Held*> held_{nullptr};
};

}  // namespace vesk_core::threading
