#pragma once
// Settings by key: the process environment first, then an optional env-style file
// (KEY=VALUE lines, '#' comments, optional quotes), so an operator can override a file
// value from the shell without editing it.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk_core {

class ConfigService {
public:
    ConfigService() = default;
    // Reads FILE; throws std::runtime_error naming the file when it cannot be read.
    static ConfigService from_file(const std::string& path);

    std::optional<std::string> get_string(const std::string& key) const;
    std::string get_string(const std::string& key, const std::string& default_value) const;
    // Integer and boolean settings; a value that does not parse throws std::runtime_error
    // naming the key, so a typo in a deployment fails at start rather than silently.
    long long get_int(const std::string& key, long long default_value) const;
    // get_int that also refuses a value outside [min, max], naming the key and the bounds.
    long long get_int_in_range(const std::string& key, long long default_value, long long min, long long max) const;
    bool get_bool(const std::string& key, bool default_value) const;
    // A size in bytes, the one form of every byte setting: a whole number, optionally followed
    // by a binary unit (B, KiB, MiB, GiB, TiB, or K, M, G, T; any case, blanks between), such as
    // "2GiB" or "1 GiB"; refused outside [min, max] as get_int_in_range. A refusal names the key
    // and the forms taken.
    std::size_t get_bytes_in_range(const std::string& key, std::size_t default_value, std::size_t min,
                                   std::size_t max) const;

    // The values of the settings whose names say they hold a key or a secret (ending in
    // _SECRET, _API_KEY, _MASTER_KEY, _PASSWORD or _TOKEN), as get_string reads them, and the
    // password of every address a setting ending in _URL names (as written and percent-
    // decoded): what the operator configured that no text the server passes on may quote.
    std::vector<std::string> secret_values() const;

    // For tests and the CLI: a value that wins over the environment and the file.
    void set_override(const std::string& key, std::string value);

    // The file's lines that are neither comments nor blank, in order, so that a command can
    // name at start the ones no setting reads (setting_warnings.hpp).
    struct FileLine {
        int number = 0;   // from 1
        std::string key;  // empty: the line is no KEY=VALUE (no `=`, or no name before it)
    };
    const std::string& file_path() const noexcept { return file_path_; }
    const std::vector<FileLine>& file_lines() const noexcept { return file_lines_; }

private:
    std::map<std::string, std::string> overrides_;
    std::map<std::string, std::string> file_values_;
    std::string file_path_;
    std::vector<FileLine> file_lines_;
};

}  // namespace vesk_core
