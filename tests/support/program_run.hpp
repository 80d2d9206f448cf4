#pragma once
// Runs a shell command line and keeps what it wrote on standard output, for tests of the
// `vesk` program itself.
#include <string>

namespace vesk_test {

struct ProgramRun {
    int status = -1;  // the exit code, or -1 when the program did not exit normally
    std::string out;
    std::string err;  // filled by callers that redirect standard error to a file
};

ProgramRun run_shell(const std::string& command_line);

}  // namespace vesk_test
