#include "vesk_server_plugins/code_interpreter/helper/results.hpp"

#include <exception>
#include <functional>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/code_interpreter/helper/file_types.hpp"

namespace vesk_server_plugins::code_interpreter::helper {

Json convert_execution_result_to_dict(const sandbox::ExecutionResult& result) {
    Json out = Json::object();
    out["status"] = std::string(sandbox::value_of(result.status));
    out["code"] = result.code;
    out["stdout"] = result.stdout_text;
    out["stderr"] = result.stderr_text;
    out["error"] = result.error;
    out["duration_ms"] = result.duration_ms ? Json(*result.duration_ms) : Json(nullptr);
    return out;
}

std::string extract_filename(const std::string& file_path) {
    const auto slash = file_path.rfind('/');
    std::string name = slash == std::string::npos ? file_path : file_path.substr(slash + 1);
    if (name.empty()) name = "sandbox_file_" + std::to_string(std::hash<std::string>{}(file_path) % 10000);
    return name;
}

ArtifactDownload download_and_create_artifact(const sandbox::E2BRemoteSandbox& sandbox, const std::string& file_path,
                                              std::size_t max_bytes) {
    auto& log = vesk_core::log::root();
    try {
        auto download = sandbox.download_file(file_path, max_bytes);
        if (!download.content) {
            log.warn("Failed to download file: {}", file_path);
            return {.artifact = std::nullopt, .too_large = download.too_large};
        }
        // The base64 text the answer holds from now on, in the process's budget (the run's
        // own limit bounds it for the call), charged before it is made.
        vesk_core::threading::keep_process_bytes((download.content->size() + 2) / 3 * 4);
        const std::string filename = extract_filename(file_path);
        const std::string description = "File created during execution: " + file_path;
        Json artifact{{"name", filename},
                      {"mime_type", get_mime_type_from_filename(filename)},
                      {"description", description},
                      {"data", vesk_core::crypto::base64_encode(*download.content)}};
        log.info("Successfully downloaded newly created file: {} ({} bytes)", file_path, download.content->size());
        return {.artifact = std::move(artifact)};
    } catch (const vesk_core::ServerBusy&) {
        throw;
    } catch (const std::exception& error) {
        log.warn("Failed to download file {}: {}", file_path, vesk_core::log::log_text_of(error));
        return {};
    }
}

std::string run_limit_warning(std::size_t files, std::size_t max_run_bytes) {
    return "Not downloaded: " + std::to_string(files) + " file(s) past the limit of " + std::to_string(max_run_bytes) +
           " bytes of file data per run set by CODE_INTERPRETER_MAX_RUN_BYTES.";
}

std::string file_limit_warning(const std::vector<std::string>& paths, std::size_t max_file_bytes) {
    std::string named;
    for (const auto& path : paths) named.append(named.empty() ? "`" : ", `").append(path).append("`");
    return "Not downloaded: " + std::to_string(paths.size()) + " file(s) past the limit of " +
           std::to_string(max_file_bytes) + " bytes per file set by CODE_INTERPRETER_MAX_FILE_BYTES: " + named + ".";
}

std::vector<std::string> DownloadedArtifacts::warnings(std::size_t max_file_bytes, std::size_t max_run_bytes) const {
    std::vector<std::string> out;
    if (!past_file_limit.empty()) out.push_back(file_limit_warning(past_file_limit, max_file_bytes));
    if (past_run_limit > 0) out.push_back(run_limit_warning(past_run_limit, max_run_bytes));
    return out;
}

DownloadedArtifacts create_artifacts_from_files(const sandbox::E2BRemoteSandbox& sandbox,
                                                const std::vector<std::string>& file_paths) {
    DownloadedArtifacts out;
    // What the run's answer already holds of file data: the base64 texts of its artifacts.
    std::size_t held = 0;
    const std::size_t limit = sandbox.max_run_bytes();
    try {
        for (const auto& path : file_paths) {
            if (out.past_run_limit > 0) {
                ++out.past_run_limit;
                continue;
            }
            vesk_core::log::root().debug("Processing newly created file: {}", path);
            // The most bytes whose base64 (4 characters per 3 bytes) still fits.
            const std::size_t allowance = (limit - held) / 4 * 3;
            auto download = allowance == 0 ? ArtifactDownload{} : download_and_create_artifact(sandbox, path, allowance);
            if (download.artifact) {
                held += download.artifact->at("data").get_ref<const std::string&>().size();
                out.artifacts.push_back(std::move(*download.artifact));
            } else if (allowance < sandbox.max_file_bytes()) {
                // Not within what the run had left, so no further file is fetched.
                out.past_run_limit = 1;
            } else if (download.too_large) {
                out.past_file_limit.push_back(path);
            }
        }
    } catch (const vesk_core::ServerBusy&) {
        throw;  // the process has no room for this call: it ends, as any call it stops
    } catch (const std::exception& error) {
        vesk_core::log::root().error("Error creating artifacts from files: {}", vesk_core::log::log_text_of(error));
    }
    for (const auto& warning : out.warnings(sandbox.max_file_bytes(), limit)) vesk_core::log::root().warn("{}", warning);
    return out;
}

std::string create_execution_summary(const Json& result_dict, const std::vector<std::string>& created_files,
                                     const std::vector<std::string>& warnings) {
    const std::string status = result_dict.value("status", "");
    std::string summary = status == sandbox::value_of(sandbox::ExecutionStatus::SUCCESS)
                              ? "Code executed successfully (status: " + status + ").\n"
                              : "Code execution failed (status: " + status + ").\n";
    const std::string output = result_dict.value("stdout", "");
    if (!output.empty()) summary += "Output: " + output + "\n";
    summary += "Downloaded " + std::to_string(created_files.size()) + " file(s) created during execution:\n\n";
    for (const auto& path : created_files) {
        const std::string filename = extract_filename(path);
        const std::string mime_type = get_mime_type_from_filename(filename);
        if (mime_type.rfind("image/", 0) == 0) {
            summary += "- **" + filename + "** (Image): ![" + filename + "](" + filename + ")\n";
        } else {
            summary += "- **" + filename + "** (" + mime_type + "): `" + path + "`\n";
        }
    }
    if (!warnings.empty()) summary += "\n";
    for (const auto& warning : warnings) summary += warning + "\n";
    return summary;
}

Json process_execution_result(const sandbox::E2BRemoteSandbox& sandbox, const sandbox::ExecutionResult& result) {
    Json result_dict = convert_execution_result_to_dict(result);
    const auto created_files = sandbox.get_created_files();
    if (created_files.empty()) {
        result_dict["message"] = kNoNewFilesMessage;
        return result_dict;
    }
    auto downloaded = create_artifacts_from_files(sandbox, created_files);
    const auto warnings = downloaded.warnings(sandbox.max_file_bytes(), sandbox.max_run_bytes());
    // A file a limit left out is named even when none came down.
    if (downloaded.artifacts.empty() && warnings.empty()) {
        vesk_core::log::root().warn("Files were detected but could not be downloaded");
        return result_dict;
    }
    Json response = result_dict;
    response["result"] = create_execution_summary(result_dict, created_files, warnings);
    response["artifacts"] = std::move(downloaded.artifacts);
    return response;
}

std::string create_error_result(const std::string& code, const std::string& error_message, long long duration_ms) {
    Json out = Json::object();
    out["status"] = "error";
    out["code"] = code;
    out["stdout"] = "";
    out["stderr"] = "";
    out["error"] = error_message;
    out["duration_ms"] = duration_ms;
    return out.dump(2, ' ', true, Json::error_handler_t::replace);
}

}  // namespace vesk_server_plugins::code_interpreter::helper
