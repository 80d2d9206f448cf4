#include "vesk_core/threading/descriptor_limit.hpp"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include <spdlog/spdlog.h>

#include "vesk_core/log/log.hpp"

namespace vesk_core::threading {

namespace {

constexpr unsigned kRetryAfterSeconds = 1;

std::string limit_text() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "its open-file limit";
    return "its open-file limit (" + std::to_string(limit.rlim_cur) + " descriptors)";
}

// True for one caller a second.
bool time_to_say_it() noexcept {
    static std::atomic<std::int64_t> last_said{0};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count() +
        1;  // never 0, the value of "not said yet"
    std::int64_t said = last_said.load(std::memory_order_relaxed);
    return said != now && last_said.compare_exchange_strong(said, now, std::memory_order_relaxed);
}

}  // namespace

bool is_descriptor_limit(int error_number) noexcept { return error_number == EMFILE || error_number == ENFILE; }

void say_descriptor_limit(std::string_view what) {
    if (!time_to_say_it()) return;
    log::get("vesk_core.threading")
        ->warn("The process is at {}: {} could not be opened; calls that need one are answered 503 until "
               "descriptors are free",
               limit_text(), what);
}

ServerBusy descriptor_limit_refusal(std::string_view what) {
    say_descriptor_limit(what);
    return ServerBusy("The server is at " + limit_text() + " and cannot open " + std::string(what) +
                          " now; try again shortly.",
                      kRetryAfterSeconds);
}

void refuse_at_descriptor_limit(std::string_view what) { throw descriptor_limit_refusal(what); }

}  // namespace vesk_core::threading
