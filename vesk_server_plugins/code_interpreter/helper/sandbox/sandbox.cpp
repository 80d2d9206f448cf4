#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/code_interpreter/constant.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/utils.hpp"

namespace vesk_server_plugins::code_interpreter::helper::sandbox {
namespace {

std::shared_ptr<const e2b::Sandbox> create_remote(const RemoteSandboxOptions& options) {
    return e2b::Sandbox::create(options.connection, options.lifetime);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// POSIX single quotes: the text verbatim, each ' written as '\''.
std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

std::string joined_chunks(const std::vector<std::string>& chunks) {
    std::string out;
    for (const auto& chunk : chunks) out += chunk;
    return out;
}

}  // namespace

E2BRemoteSandbox::E2BRemoteSandbox(RemoteSandboxOptions options)
    : language_(std::move(options.language)),
      additional_packages_(std::move(options.additional_packages)),
      max_file_bytes_(options.connection.max_download_bytes),
      max_run_bytes_(options.max_run_bytes),
      sandbox_(create_remote(options)),
      file_watcher_(sandbox_) {
    install_language_dependencies();
}

E2BRemoteSandbox::~E2BRemoteSandbox() = default;

std::string E2BRemoteSandbox::install_command(const std::vector<std::string>& packages) {
    std::string command = "pip install";
    for (const auto& package : packages) {
        // Appended in two steps: g++ 12 at -O3 takes `" " + temporary` for an overflow.
        command += ' ';
        command += shell_quote(package);
    }
    return command;
}

void E2BRemoteSandbox::install_language_dependencies() {
    const std::string language = lower(language_);
    if (language != "python" && language != "py" && language != "python3") return;
    if (additional_packages_.empty()) return;
    try {
        sandbox_->run_command(install_command(additional_packages_), kInstallTimeout);
    } catch (const vesk_core::ServerBusy&) {
        throw;  // the server's own passing state ends the run: it is not the packages' failure
    } catch (const std::exception& error) {
        vesk_core::log::root().warn("Failed to install dependencies: {}", vesk_core::log::log_text_of(error));
    }
}

void E2BRemoteSandbox::upload_files(const std::optional<std::vector<Attachment>>& files) const {
    if (!files) return;
    for (const auto& file : *files) {
        try {
            sandbox_->write_file("/files/" + file.filename, file.data);
        } catch (const vesk_core::ServerBusy&) {
            throw;  // a run without its files would answer for other data
        } catch (const std::exception& error) {
            vesk_core::log::root().warn("Failed to upload file {}: {}", file.filename, vesk_core::log::log_text_of(error));
        }
    }
}

ExecutionResult E2BRemoteSandbox::execute_code(const std::string& code, long long timeout,
                                               const std::optional<std::vector<Attachment>>& files,
                                               const std::optional<std::vector<std::string>>& output_dirs) {
    if (!sandbox_) throw std::runtime_error("Sandbox is not initialized");
    auto& log = vesk_core::log::root();
    const double start = wall_clock_seconds();
    const std::chrono::seconds limit{timeout};
    try {
        file_watcher_.reset_created_files();
        file_watcher_.setup_monitoring(output_dirs.value_or(std::vector<std::string>{}));
        upload_files(files);
        if (files && !files->empty()) {
            log.info("Pre-populating the variable `df` with the data from the file.");
            // An error inside this run only leaves `df` undefined for the caller's code.
            sandbox_->run_code("import pandas as pd; df = pd.read_csv('" + std::string(DATA_FILE_PATH) + "')", limit);
        }
        const e2b::Execution execution = sandbox_->run_code(code, limit);
        const long long duration_ms = calculate_duration_ms(start);
        const ExecutionStatus status = execution.error ? ExecutionStatus::ERROR : ExecutionStatus::SUCCESS;
        file_watcher_.process_events();
        log.info("File monitoring detected {} newly created files", file_watcher_.get_created_files().size());
        return ExecutionResult::create(status, code, joined_chunks(execution.stdout_chunks),
                                       joined_chunks(execution.stderr_chunks),
                                       execution.error ? execution.error->text() : std::string(), duration_ms);
    } catch (const vesk_core::ServerBusy&) {
        throw;  // 503 naming the limit, not an error record of the caller's code
    } catch (const std::exception& error) {
        log.warn("Error executing code in {} sandbox: {}", language_, vesk_core::log::log_text_of(error));
        // The failure is the answer's data: the runner's words leave without the call's secrets.
        return ExecutionResult::create(ExecutionStatus::ERROR, code, {}, {},
                                       vesk_core::redaction::without_secrets(error.what()), calculate_duration_ms(start));
    }
}

E2BRemoteSandbox::Download E2BRemoteSandbox::download_file(const std::string& file_path, std::size_t max_bytes) const {
    if (!sandbox_) throw std::runtime_error("Sandbox is not initialized");
    auto& log = vesk_core::log::root();
    try {
        log.info("Downloading {} via download_url method", file_path);
        const std::string url = sandbox_->download_url(file_path);
        // The address is signed: it is a credential, so it is not logged.
        long status = 0;
        auto body = sandbox_->download(url, kDownloadTimeout, status, max_bytes);
        if (!body) {
            log.warn("URL download failed with status {}", status);
            return {};
        }
        log.info("Successfully downloaded {} bytes via URL", body->size());
        return {.content = std::move(body)};
    } catch (const vesk_core::http_client::ResponseTooLarge& error) {
        log.warn("Failed to download file {}: {}", file_path, vesk_core::log::log_text_of(error));
        return {.content = std::nullopt, .too_large = true};
    } catch (const vesk_core::ServerBusy&) {
        throw;
    } catch (const std::exception& error) {
        // A download the process has no room for ends the run with 503: its files are not
        // left out without a word.
        vesk_core::threading::rethrow_server_stop();
        log.warn("Failed to download file {}: {}", file_path, vesk_core::log::log_text_of(error));
        return {};
    }
}

void E2BRemoteSandbox::terminate() noexcept {
    try {
        if (!sandbox_) throw std::runtime_error("Sandbox is not initialized");
        // Ending the sandbox is not work of the call: a call its limits or the process's
        // budget stopped (which asks nothing more) still ends what it started.
        const vesk_core::threading::CallBudgetScope uncounted(nullptr);
        sandbox_->kill();
    } catch (const std::exception& error) {
        vesk_core::log::root().warn("Error during sandbox shutdown: {}", vesk_core::log::log_text_of(error));
    }
    sandbox_.reset();
}

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
