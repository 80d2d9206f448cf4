#include "vesk_core/cli/arguments.hpp"

namespace vesk_core::cli {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& options,
                     const std::set<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0 || word == "--") {
            positionals_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inline_value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (flags.count(name)) {
            if (inline_value) throw UsageError("--" + name + " takes no value");
            flags_.insert(name);
        } else if (options.count(name)) {
            if (inline_value) {
                options_[name] = *inline_value;
            } else if (i + 1 < words.size()) {
                options_[name] = words[++i];
            } else {
                throw UsageError("--" + name + " needs a value");
            }
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string Arguments::option(const std::string& name, const std::string& default_value) const {
    return option(name).value_or(default_value);
}

int Arguments::int_option(const std::string& name, int default_value, int min, int max) const {
    const auto value = option(name);
    if (!value) return default_value;
    try {
        std::size_t used = 0;
        const int parsed = std::stoi(*value, &used);
        if (used == value->size() && parsed >= min && parsed <= max) return parsed;
    } catch (const std::exception&) {
    }
    throw UsageError("--" + name + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max));
}

}  // namespace vesk_core::cli
