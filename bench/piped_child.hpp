#pragma once
// Starts a benchmark's child program with its standard input and output on pipes.
#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace vesk_bench {

struct PipedChild {
    pid_t pid = -1;
    int input = -1;   // the child's standard input, to write
    int output = -1;  // the child's standard output, to read
};

// `argv` ends with nullptr and names the program (found on PATH) first; `envp` null keeps this
// process's environment. Everything is made before fork: the parent has threads, and only
// async-signal-safe calls are allowed between fork and exec.
inline PipedChild spawn_piped(std::vector<char*>& argv, char** envp = nullptr) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    PipedChild child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
        ::close(to_child[1]);
        ::close(from_child[0]);
        if (envp != nullptr) ::execvpe(argv.front(), argv.data(), envp);
        else ::execvp(argv.front(), argv.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    child.input = to_child[1];
    child.output = from_child[0];
    return child;
}

}  // namespace vesk_bench
