#pragma once
// The answer forms of /execute_code.
//
// Result mapping: status, code, stdout, stderr, error, duration_ms, and "message" "No
// new files were created during execution" when the run created no file.
//
// Artifacts response (the run created files and at least one came down, or a limit left
// one out): the result
// mapping's members (without "message"), then "result", a Markdown summary, and
// "artifacts", one per downloaded file in the order of creation:
//   {"name": file name, "mime_type": ..., "description": "File created during
//    execution: <path>", "data": the bytes in standard base64}
// The summary's first line is "Code executed successfully (status: success)." for a
// successful run and "Code execution failed (status: <status>)." otherwise; it counts
// and lists every created file, also those that did not come down.
//
// The files' data one answer holds is bounded by the run's limit
// (CODE_INTERPRETER_MAX_RUN_BYTES), counted as the base64 text: each download may take only
// what the files before it left, and the first file that does not come down within that
// ends the downloads. It and every file after it are listed in the summary without their
// data, and the summary and the log warn with run_limit_warning(). A file larger than the
// per-file limit (CODE_INTERPRETER_MAX_FILE_BYTES) is left out alone, the downloads going
// on, and named by file_limit_warning() the same way.
//
// Error result (a call that failed outside the run): a JSON text of status "error",
// code, empty stdout and stderr, error, duration_ms, indented by two spaces, ASCII only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/models.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox.hpp"

namespace vesk_server_plugins::code_interpreter::helper {

using vesk_core::Json;

inline constexpr const char* kNoNewFilesMessage = "No new files were created during execution";

Json process_execution_result(const sandbox::E2BRemoteSandbox& sandbox, const sandbox::ExecutionResult& result);
Json convert_execution_result_to_dict(const sandbox::ExecutionResult& result);
struct DownloadedArtifacts {
    std::vector<Json> artifacts;
    // The created files larger than the per-file limit, none of them downloaded.
    std::vector<std::string> past_file_limit;
    // The created files past the run's limit, none of them downloaded.
    std::size_t past_run_limit = 0;
    // The warnings on the files left out, the per-file limit's first; none when none was.
    std::vector<std::string> warnings(std::size_t max_file_bytes, std::size_t max_run_bytes) const;
};
DownloadedArtifacts create_artifacts_from_files(const sandbox::E2BRemoteSandbox& sandbox,
                                                const std::vector<std::string>& file_paths);
// The artifact of one file; none when it did not come down, `too_large` when that was
// for its size.
struct ArtifactDownload {
    std::optional<Json> artifact;
    bool too_large = false;
};
ArtifactDownload download_and_create_artifact(const sandbox::E2BRemoteSandbox& sandbox, const std::string& file_path,
                                              std::size_t max_bytes = SIZE_MAX);
std::string run_limit_warning(std::size_t files, std::size_t max_run_bytes);
std::string file_limit_warning(const std::vector<std::string>& paths, std::size_t max_file_bytes);
// The warnings on files that came down without their data follow the list, one a line.
std::string create_execution_summary(const Json& result_dict, const std::vector<std::string>& created_files,
                                     const std::vector<std::string>& warnings = {});
// The last path component; "sandbox_file_<0..9999>" (a hash of the path) when empty.
std::string extract_filename(const std::string& file_path);
std::string create_error_result(const std::string& code, const std::string& error_message, long long duration_ms = 0);

}  // namespace vesk_server_plugins::code_interpreter::helper
