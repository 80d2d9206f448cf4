// libFuzzer's entry for one target, named by VESK_FUZZ_TARGET_NAME when the program is built
// (tests/fuzz/CMakeLists.txt, VESK_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.hpp"

namespace {
constexpr vesk_fuzz::Target kFuzzedTarget = vesk_fuzz::target_named(VESK_FUZZ_TARGET_NAME);
static_assert(kFuzzedTarget != nullptr, "VESK_FUZZ_TARGET_NAME names no target of fuzz_targets.hpp");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return kFuzzedTarget(data, size); }
