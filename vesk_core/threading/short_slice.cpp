#include "vesk_core/threading/short_slice.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vesk_core::threading {
namespace {

// The kernel's struct sched_attr (glibc 2.36 has no wrapper).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

constexpr std::uint64_t kSliceNanoseconds = 100'000;  // the shortest the kernel grants

}  // namespace

void ask_for_short_slice() noexcept {
    if (::sched_getscheduler(0) != SCHED_OTHER) return;  // batch, idle or real-time: left as set
    const auto thread = static_cast<pid_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (nice == -1 && errno != 0) return;
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_OTHER;
    attr.sched_nice = nice;  // kept as it is: only the turn's length changes
    attr.sched_runtime = kSliceNanoseconds;
    ::syscall(SYS_sched_setattr, thread, &attr, 0u);  // refused or ignored: the default turn stays
}

}  // namespace vesk_core::threading
