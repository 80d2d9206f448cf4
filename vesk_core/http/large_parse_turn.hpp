#pragma once
// A turn to parse a large JSON text. Only as many large texts are parsed at once as the
// machine has cores: each costs a core and up to its budget in memory, and a crowd of
// them would hold all of both. The turns are the process's own, since the cores and the
// memory are; the others wait in line, each no longer than it is willing to.
#include <chrono>

namespace vesk_core::http {

class LargeParseTurn {
public:
    // Waits up to `wait` for a turn (a worker that waits here counts as blocked).
    explicit LargeParseTurn(std::chrono::milliseconds wait);
    ~LargeParseTurn();
    LargeParseTurn(const LargeParseTurn&) = delete;
    LargeParseTurn& operator=(const LargeParseTurn&) = delete;

    bool granted() const noexcept { return granted_; }

    // How many large texts may be parsed at once.
    static unsigned capacity() noexcept;

private:
    bool granted_ = false;
};

}  // namespace vesk_core::http
