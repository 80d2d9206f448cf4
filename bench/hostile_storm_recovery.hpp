#pragma once
// bench_hostile_memory --concurrent N --storms K: whether the process budget is whole again
// once a storm has answered. One fresh `vesk serve` with a linked PostgreSQL: first
// --heavy-calls (20) SQL calls of about 40 MiB each at once on the fresh server, then K
// times: N hostile calls at once over the mixed cases (bench/hostile_mixed_run.hpp), and
// --heavy-delay seconds (10) after the last of them answered the same heavy calls again,
// then the resident size --settle-seconds after those (so before the next storm). Reports the
// resident size before the first storm, and per storm the storm's answers, how many heavy
// calls answered 200, and the resident size against the idle one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/hostile_mixed_run.hpp"

namespace vesk_bench {

// What the resident size is made of where it is read: the server's mappings and status, as
// DIR/storm-N.smaps and DIR/storm-N.status (N 0: idle).
inline void snapshot(pid_t pid, const std::string& dir, int storm) {
    std::filesystem::create_directories(dir);
    for (const char* file : {"smaps", "status"}) {
        std::ifstream from("/proc/" + std::to_string(pid) + "/" + file);
        std::ofstream to(dir + "/storm-" + std::to_string(storm) + "." + file);
        to << from.rdbuf();
    }
}

inline int run_storm_recovery(const HostileOptions& options) {
    if (!has_postgres(options, "--storms")) return 2;
    const std::vector<std::string> mix = options.mix.empty() ? mixed_case_names() : options.mix;
    std::fprintf(stderr, "arming the fakes ...\n");
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    link_drive(outside.google, server);
    link_sql(server, options.postgres_url);
    const std::vector<std::string> heavy_mix{"sql_result_40mib"};
    const auto heavy = [&] {
        std::map<std::string, CaseTally> tallies;
        tallies["sql_result_40mib"];
        fire_mixed_calls(server, heavy_mix, options.heavy_calls, options.call_timeout_seconds, tallies);
        const CaseTally& tally = tallies.at("sql_result_40mib");
        std::string said;
        for (const auto& [label, detail] : tally.details) said += label + ": " + detail + "; ";
        return std::pair<int, std::string>(tally.count("200"), said);
    };
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the start's work settles
    const Memory idle = memory_of(server.pid());
    if (!options.snapshot_dir.empty()) snapshot(server.pid(), options.snapshot_dir, 0);
    const auto [fresh_ok, fresh_said] = heavy();
    std::printf("fresh server: %d of %d heavy SQL calls 200 %s; idle RSS %s MiB\n", fresh_ok, options.heavy_calls,
                fresh_said.c_str(), mixed_mib(idle.rss_kb).c_str());
    std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
    // What each storm's row is read against: the server once it has done its heavy work.
    std::printf("before the first storm: RSS %s MiB\n", mixed_mib(memory_of(server.pid()).rss_kb).c_str());

    std::printf("\n| storm | storm 200/502/503/other | heavy 200 of %d, %d s after | RSS +%d s MiB | x idle |\n"
                "|---|---|---|---|---|\n",
                options.heavy_calls, options.heavy_delay_seconds, options.settle_seconds);
    std::fflush(stdout);
    for (int storm = 1; storm <= options.storms; ++storm) {
        std::map<std::string, CaseTally> tallies;
        for (const auto& name : mix) tallies[name];
        fire_mixed_calls(server, mix, options.concurrent_calls, options.call_timeout_seconds, tallies);
        int ok = 0, bad_gateway = 0, busy = 0, other = 0;
        for (const auto& [name, tally] : tallies) {
            ok += tally.count("200");
            bad_gateway += tally.count("502");
            busy += tally.count("503");
            other += tally.others();
        }
        std::this_thread::sleep_for(std::chrono::seconds(options.heavy_delay_seconds));
        const auto [heavy_ok, heavy_said] = heavy();
        std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
        const Memory later = memory_of(server.pid());
        if (!options.snapshot_dir.empty()) snapshot(server.pid(), options.snapshot_dir, storm);
        std::printf("| %d | %d/%d/%d/%d | %d %s | %s | %.2f |\n", storm, ok, bad_gateway, busy, other, heavy_ok,
                    heavy_said.c_str(), mixed_mib(later.rss_kb).c_str(),
                    idle.rss_kb > 0 ? static_cast<double>(later.rss_kb) / static_cast<double>(idle.rss_kb) : 0.0);
        std::fflush(stdout);
        if (!server.running()) {
            std::printf("the server ended\n");
            return 1;
        }
    }
    return 0;
}

}  // namespace vesk_bench
