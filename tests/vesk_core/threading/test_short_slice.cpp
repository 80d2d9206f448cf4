#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "vesk_core/threading/short_slice.hpp"

namespace short_slice_tests {

using vesk_core::threading::ask_for_short_slice;

id_t this_thread() { return static_cast<id_t>(::syscall(SYS_gettid)); }

// The calling thread's turn length in nanoseconds, where the kernel shows it.
std::optional<long long> own_slice() {
    std::ifstream sched("/proc/thread-self/sched");
    std::string line;
    while (std::getline(sched, line)) {
        if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    }
    return std::nullopt;
}

// Linux 6.12 and later grant a thread its own turn length.
bool kernel_grants_slices() {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 6 || (major == 6 && minor >= 12);
}

// Each case on a thread of its own: what a test does to its thread's scheduling stays there.
template <typename Body>
void on_fresh_thread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(ShortSlice, KeepsTheThreadsNiceValue) {
    on_fresh_thread([] {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, this_thread(), 7), 0);
        ask_for_short_slice();
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, this_thread()), 7);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    });
}

TEST(ShortSlice, ShortensTheTurnWhereTheKernelGrantsIt) {
    if (!kernel_grants_slices() || !own_slice()) GTEST_SKIP() << "this kernel has no per-thread turn length";
    on_fresh_thread([] {
        const auto before = own_slice();
        ask_for_short_slice();
        const auto after = own_slice();
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*after, 100'000);
        EXPECT_LT(*after, *before);
    });
}

TEST(ShortSlice, LeavesABatchThreadAsItIs) {
    on_fresh_thread([] {
        const sched_param none{};
        ASSERT_EQ(::sched_setscheduler(0, SCHED_BATCH, &none), 0);
        ask_for_short_slice();
        EXPECT_EQ(::sched_getscheduler(0), SCHED_BATCH);
    });
}

}  // namespace short_slice_tests
