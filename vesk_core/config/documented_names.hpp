#pragma once
// The names docs/SETTINGS.md lists, compiled in from the document itself: vesk_core/CMakeLists.txt
// writes their definitions from it when the build is configured (again whenever the document
// changes), so the reference that tests/docs/test_settings_reference.cpp checks against the
// sources is the one list the commands know.
#include <span>
#include <string_view>

namespace vesk_core::config {

// The names in the first column of the document's tables: every setting the product reads.
std::span<const std::string_view> documented_settings();

// The VESK_ names of its section "Tests and benchmarks": read by the tests, the benchmarks and
// the scripts, never by a command. A `*` in one stands for any run of characters (VESK_TEST_*).
std::span<const std::string_view> documented_other_names();

}  // namespace vesk_core::config
