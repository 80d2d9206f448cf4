#pragma once
// Child processes for tests that run programs: a worker program run with extra settings,
// a private redis-server in a temporary folder (for restarts and persistence), and a
// wait for a condition with a deadline.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vesk_test {

// A spawned program; killed with SIGKILL and reaped when it goes out of scope.
class ChildProcess {
public:
    // `env` adds to (or replaces in) the test's own environment; `log_path` gets the
    // child's standard output and error.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& log_path);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }
    void kill(int signal);
    // Waits for the exit and returns the exit status (128 + signal when killed), or -1
    // when it did not end within `timeout`.
    int wait(std::chrono::milliseconds timeout);
    bool running();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// Runs a program to its end and returns its exit status and what it wrote.
struct Finished {
    int status;
    std::string output;
};
Finished run_program(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, std::chrono::milliseconds timeout);

// redis-server on a free loopback port, with its data in `dir`, append-only file on
// and every write synced, so a kill and a restart keep whatever was acknowledged.
class RedisServer {
public:
    explicit RedisServer(std::string dir);
    ~RedisServer();
    const std::string& url() const noexcept { return url_; }
    void kill();   // SIGKILL, no chance to save anything more
    void start();  // again on the same port and folder
    // SIGSTOP and SIGCONT: connections stay open and nothing is answered meanwhile.
    void pause();
    void resume();

private:
    std::string dir_;
    int port_ = 0;
    std::string url_;
    std::unique_ptr<ChildProcess> process_;
};

int free_port();

// The children of `parent` that have ended and wait to be reaped (state Z in /proc/<pid>/stat),
// each as "<pid> (<name>)": a process that reaps what it starts has none.
std::vector<std::string> zombie_children(pid_t parent);

// Polls `done` every 20 ms until it holds or `timeout` passes; returns whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace vesk_test
