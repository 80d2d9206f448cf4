/*
 * Tells a shortage of descriptors from other failures and turns it into a logged ServerBusy. A
 * caller with an error number uses refuse_if_descriptor_limit; one without can probe with
 * at_descriptor_limit first. Both throwing functions go through descriptor_limit_refusal, which
 * logs before it builds the exception, so the once-a-second gate silences only the warning, not
 * the refusal.
 */
#include "vesk_core/threading/descriptor_limit.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include <spdlog/spdlog.h>

#include "vesk_core/log/log.hpp"
#include "vesk_core/retry_advice.hpp"

namespace vesk_core::threading {

namespace {

constexpr unsigned kRetryAfterSeconds = 1;

std::string limit_text() {
    rlimit limit{};
    // The soft limit, rlim_cur, is the one open is held to; the number is left out when it cannot
    // be read or is unlimited.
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
    // Threads that read the same older second race on the exchange and one wins; the losers, like
    // later callers in that second, get false.
    return said != now && last_said.compare_exchange_strong(said, now, std::memory_order_relaxed);
}

}  // namespace

bool is_descriptor_limit(int error_number) noexcept { return error_number == EMFILE || error_number == ENFILE; }

bool at_descriptor_limit() noexcept {
    // The probe's own open and close may change errno, so the caller's value is kept and put back.
    const int saved = errno;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool at_limit = fd < 0 && is_descriptor_limit(errno);
    if (fd >= 0) ::close(fd);
    errno = saved;
    return at_limit;
}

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
                          " now; " + try_again_in(kRetryAfterSeconds) +
                          ". If this recurs, raise the process's open-file limit (ulimit -n, or LimitNOFILE under "
                          "systemd).",
                      kRetryAfterSeconds);
}

void refuse_at_descriptor_limit(std::string_view what) { throw descriptor_limit_refusal(what); }

void refuse_if_descriptor_limit(int error_number, std::string_view what) {
    if (is_descriptor_limit(error_number)) refuse_at_descriptor_limit(what);
}

}  // namespace vesk_core::threading
