#pragma once
// The process's resident size and its peak since the last reset (Linux's VmRSS and VmHWM),
// for tests that bound what one operation makes resident at its height: reset, read the
// size, run it, and the peak less that size is what it added at most.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk_test {

namespace detail {
inline std::size_t status_kilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream values(line.substr(field.size() + 1));
            std::size_t kilobytes = 0;
            values >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}
}  // namespace detail

// Makes the peak the size now; false where the kernel does not let it be reset.
inline bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

inline std::size_t resident_bytes() { return detail::status_kilobytes("VmRSS") * 1024; }
inline std::size_t peak_resident_bytes() { return detail::status_kilobytes("VmHWM") * 1024; }

}  // namespace vesk_test
