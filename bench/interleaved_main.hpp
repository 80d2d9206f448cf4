#pragma once
// main() of the benchmarks that compare two servers: the cases run in random order
// (each repeated), so the machine's other work spreads over both servers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vesk_bench {

inline int run_interleaved(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());  // a later flag on the command line wins
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vesk_bench
