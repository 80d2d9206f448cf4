#pragma once
// The processes of a peer benchmark kept apart on the machine's cores: the two servers
// compared share one CPU list, the callers (this process) run on another, the fake
// service on a third, so neither server's CPU time is spent on the load or the fake, and
// each server's CPU time can be read on its own from /proc.
//
//   VESK_BENCH_SERVER_CPUS  both servers (default 0,1)
//   VESK_BENCH_CLIENT_CPUS  the callers, this process (default 2,3)
//   VESK_BENCH_FAKE_CPUS    the fake outside service (default 4)
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/piped_child.hpp"


namespace vesk_bench {

inline std::string cpus_of(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}
inline std::string server_cpus() { return cpus_of("VESK_BENCH_SERVER_CPUS", "0,1"); }
inline std::string client_cpus() { return cpus_of("VESK_BENCH_CLIENT_CPUS", "2,3"); }
inline std::string fake_cpus() { return cpus_of("VESK_BENCH_FAKE_CPUS", "4"); }

// Pins the calling thread, and so every thread it starts afterwards, to a CPU list such
// as "2,3" or "4-5". Called first thing in main, before any thread exists.
inline void pin_this_process(const std::string& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(cpus);
    std::string part;
    while (std::getline(list, part, ',')) {
        const auto dash = part.find('-');
        const int first = std::stoi(part.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    }
    if (::sched_setaffinity(0, sizeof(set), &set) != 0) throw std::runtime_error("cannot pin to CPUs " + cpus);
}

// User plus system CPU seconds a process has used so far, over all its threads.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command's name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {  // field 3 is the state
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This program run again as a child on its own CPUs (taskset), in the role its arguments
// name: it prints one line when ready (its address, say) and serves until its standard
// input closes.
class ServingChild {
public:
    ServingChild(const std::string& cpus, const std::vector<std::string>& arguments) {
        std::string self(4096, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length <= 0) throw std::runtime_error("cannot find this program");
        self.resize(static_cast<std::size_t>(length));
        std::vector<std::string> texts{"taskset", "-c", cpus, self};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        const PipedChild child = spawn_piped(argv);
        pid_ = child.pid;
        input_ = child.input;
        std::FILE* output = ::fdopen(child.output, "r");
        char* line = nullptr;
        std::size_t capacity = 0;
        const ssize_t read = ::getline(&line, &capacity, output);
        if (read > 0) line_.assign(line, static_cast<std::size_t>(read) - (line[read - 1] == '\n' ? 1 : 0));
        std::free(line);
        std::fclose(output);
        if (line_.empty()) throw std::runtime_error("the child " + arguments.front() + " did not start");
    }
    ~ServingChild() {
        ::close(input_);
        int status = 0;
        for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited == 50) ::kill(pid_, SIGTERM);
            ::usleep(100000);
        }
    }
    ServingChild(const ServingChild&) = delete;
    ServingChild& operator=(const ServingChild&) = delete;

    const std::string& line() const noexcept { return line_; }
    pid_t pid() const noexcept { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string line_;
};

// In a child: prints its one line, then blocks until the parent closes standard input.
inline void serve_until_input_closes(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace vesk_bench
