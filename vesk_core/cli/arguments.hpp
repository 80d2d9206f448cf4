#pragma once
// Command-line words of one `vesk` command: positionals, `--name value` options and
// `--flag` switches. Unknown or incomplete options are a UsageError.
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk_core::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // `options` take a value, `flags` take none; anything else starting with "--" fails.
    Arguments(const std::vector<std::string>& words, const std::set<std::string>& options,
              const std::set<std::string>& flags);

    const std::vector<std::string>& positionals() const noexcept { return positionals_; }
    std::optional<std::string> option(const std::string& name) const;
    std::string option(const std::string& name, const std::string& default_value) const;
    int int_option(const std::string& name, int default_value, int min, int max) const;
    bool flag(const std::string& name) const { return flags_.count(name) > 0; }

private:
    std::vector<std::string> positionals_;
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_;
};

}  // namespace vesk_core::cli
