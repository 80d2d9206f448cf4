#include "support/program_run.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace vesk_test {

ProgramRun run_shell(const std::string& command_line) {
    ProgramRun run;
    FILE* pipe = ::popen(command_line.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace vesk_test
