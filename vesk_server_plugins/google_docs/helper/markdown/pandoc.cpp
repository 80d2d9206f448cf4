#include "vesk_server_plugins/google_docs/helper/markdown/pandoc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

extern char** environ;

namespace vesk_server_plugins::google_docs::helper::markdown {

namespace {

constexpr const char* kFilterName = "image-descriptions.lua";
constexpr const char* kDocumentName = "document.json";

// A pipe whose ends close themselves.
struct PipePair {
    int read = -1;
    int write = -1;
    PipePair() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            vesk_core::threading::refuse_if_descriptor_limit(errno, "a pipe to pandoc");
            throw vesk_core::InternalError(std::string("pipe: ") + std::strerror(errno));
        }
        read = fds[0];
        write = fds[1];
    }
    ~PipePair() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    PipePair(const PipePair&) = delete;
    PipePair& operator=(const PipePair&) = delete;
};

// Spawn attributes and file actions that release themselves.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A started pandoc, reaped by its own pid (never another component's child): a run that leaves
// before waiting, by a time-out or an exception, kills its process group first, so no path out
// leaves a zombie or a converter running.
class StartedPandoc {
public:
    explicit StartedPandoc(pid_t pid) noexcept : pid_(pid) {}
    ~StartedPandoc() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        wait();
    }
    StartedPandoc(const StartedPandoc&) = delete;
    StartedPandoc& operator=(const StartedPandoc&) = delete;

    // Its wait status, once it has ended.
    int wait() noexcept {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

std::string first_line(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == '\n' || text[begin] == '\r')) ++begin;
    const std::size_t end = text.find_first_of("\r\n", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string variable(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

// Whether pandoc's JSON holds an image node. Text in the document is a JSON string, whose
// quotes are escaped, so only a node can spell the marker.
bool holds_image(const std::filesystem::path& document) {
    errno = 0;
    std::ifstream in(document, std::ios::binary);
    if (!in) vesk_core::threading::refuse_if_descriptor_limit(errno, "a file");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw vesk_core::InternalError("Could not read pandoc's document from " + document.string());
    return json.find(R"({"t":"Image")") != std::string::npos;
}

// One pandoc run in `folder` with `arguments`, `text` on its standard input, until
// `deadline`; the errors of convert_markdown_to_docx_file.
void run_pandoc(const std::vector<std::string>& arguments, std::string_view text, const std::filesystem::path& folder,
                const PandocOptions& options, std::chrono::steady_clock::time_point deadline) {
    const std::string folder_text = folder.string();
    std::vector<std::string> args{options.program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.insert(args.end(), {"+RTS", "-M" + options.heap_limit, "-RTS"});
    std::vector<std::string> env{variable("HOME", folder_text), variable("TMPDIR", folder_text),
                                 variable("LANG", "C.UTF-8"), variable("LC_ALL", "C.UTF-8")};
    if (const char* path = std::getenv("PATH")) env.push_back(variable("PATH", path));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    PipePair input;
    PipePair errors;
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errors.write, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&setup.actions, folder_text.c_str());
    // Its own process group, so a kill reaches anything pandoc started.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&setup.attributes, 0);

    pid_t pid = 0;
    const int spawned = options.program.find('/') == std::string::npos
                            ? ::posix_spawnp(&pid, options.program.c_str(), &setup.actions, &setup.attributes,
                                             argv.data(), envp.data())
                            : ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes,
                                            argv.data(), envp.data());
    if (spawned != 0) {
        // The child opens /dev/null and its pipe ends before pandoc runs: at the limit it fails.
        vesk_core::threading::refuse_if_descriptor_limit(spawned, "pandoc's process");
        vesk_core::log::get("google_docs.helper.markdown.pandoc")
            ->error("The Markdown import could not start pandoc ('{}'): {}", options.program, std::strerror(spawned));
        throw vesk_core::InternalError("pandoc could not be started: " + std::string(std::strerror(spawned)));
    }
    StartedPandoc pandoc(pid);
    input.close_read();
    errors.close_write();
    ::fcntl(input.write, F_SETFL, O_NONBLOCK);
    ::fcntl(errors.read, F_SETFL, O_NONBLOCK);

    std::size_t written = 0;
    std::string stderr_text;
    bool timed_out = false;
    if (text.empty()) input.close_write();
    while (errors.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = {errors.read, POLLIN, 0};
        if (input.write >= 0) fds[count++] = {input.write, POLLOUT, 0};
        int ready = 0;
        {
            const vesk_core::threading::BlockingRegion waiting;
            ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        }
        if (ready < 0 && errno != EINTR) break;
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(input.write, text.data() + written, text.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == text.size()) input.close_write();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[4096];
            const ssize_t n = ::read(errors.read, buffer, sizeof(buffer));
            if (n > 0) {
                // Only the first line is ever shown; keep a bounded head of the text.
                if (stderr_text.size() < 65536) stderr_text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                errors.close_read();
            }
        }
    }
    input.close_write();

    if (timed_out) {
        // Leaving kills pandoc's process group and reaps it.
        throw vesk_core::ValueError("Markdown conversion failed: pandoc did not finish within " +
                                    std::to_string(options.timeout.count()) + " ms");
    }
    const int status = pandoc.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = first_line(stderr_text);
        if (line.empty()) {
            line = WIFSIGNALED(status) ? "pandoc was stopped by signal " + std::to_string(WTERMSIG(status))
                                       : "pandoc exited with status " + std::to_string(WEXITSTATUS(status));
        }
        throw vesk_core::ValueError("Markdown conversion failed: " + line);
    }
}

}  // namespace

std::string_view image_description_filter() {
    return "-- Every image becomes its description, as pandoc writes an image it cannot fetch.\n"
           "function Image(image)\n"
           "  return image.caption\n"
           "end\n";
}

void convert_markdown_to_docx_file(std::string_view text, const std::filesystem::path& folder,
                                   const std::string& output_name, const PandocOptions& options) {
    {
        errno = 0;
        std::ofstream filter(folder / kFilterName, std::ios::binary);
        if (!filter) vesk_core::threading::refuse_if_descriptor_limit(errno, "a file");
        filter << image_description_filter();
        if (!filter) throw vesk_core::InternalError("Could not write the pandoc filter into " + folder.string());
    }
    // One time-out for both runs, as for one conversion.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // The reader may open files (raw LaTeX includes) and the filter runs in the same
    // process: under --sandbox nothing of that reaches a file or the network.
    run_pandoc({"--sandbox", "--from", "markdown", "--to", "json", "--lua-filter", kFilterName, "--output", kDocumentName},
               text, folder, options, deadline);
    // The DOCX writer fetches every image it is given and pandoc 2.17 cannot sandbox it,
    // so it only ever gets a document without one.
    if (holds_image(folder / kDocumentName)) {
        throw vesk_core::InternalError("The Markdown import's filter left an image in the document");
    }
    run_pandoc({"--from", "json", "--to", "docx", "--standalone", "--output", output_name, kDocumentName}, {}, folder,
               options, deadline);
}

}  // namespace vesk_server_plugins::google_docs::helper::markdown
