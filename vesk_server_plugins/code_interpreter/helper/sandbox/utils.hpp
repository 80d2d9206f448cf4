#pragma once
// The length of a run, on the wall clock as the run records report it.
namespace vesk_server_plugins::code_interpreter::helper::sandbox {

// Seconds since the epoch, fractional.
double wall_clock_seconds();

// Whole milliseconds since `start_time` (wall-clock seconds), truncated toward zero, so
// a clock set back gives a negative figure.
long long calculate_duration_ms(double start_time);

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
