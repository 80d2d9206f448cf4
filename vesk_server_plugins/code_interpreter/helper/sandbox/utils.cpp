#include "vesk_server_plugins/code_interpreter/helper/sandbox/utils.hpp"

#include <chrono>

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

double wall_clock_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

long long calculate_duration_ms(double start_time) {
    return static_cast<long long>((wall_clock_seconds() - start_time) * 1000.0);
}

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
