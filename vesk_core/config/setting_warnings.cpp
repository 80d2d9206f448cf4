#include "vesk_core/config/setting_warnings.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "vesk_core/config/documented_names.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_core::config {
namespace {

constexpr std::string_view kSettingPrefix = "VESK_";
constexpr std::string_view kWhereListed = " (every setting: docs/SETTINGS.md)";
constexpr std::size_t kQuotedNameChars = 100;

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Edits from `a` to `b`: insertions, deletions, substitutions and swaps of two neighbours
// (the optimal string alignment distance). Three rows of the table, never the whole of it.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before_last(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before_last[j - 2] + 1);
            }
        }
        std::swap(before_last, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

// A name as a warning quotes it: a line of any length may hold one, and the log line stays short.
std::string quoted_name(std::string_view name) { return helpers::cut_text(name, kQuotedNameChars); }

bool is_setting(std::string_view name) {
    const auto names = documented_settings();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// `pattern` with at most one `*`, which stands for any run of characters.
bool matches(std::string_view pattern, std::string_view name) {
    const auto star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == name;
    const std::string_view head = pattern.substr(0, star);
    const std::string_view tail = pattern.substr(star + 1);
    return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
           name.substr(name.size() - tail.size()) == tail;
}

bool is_other_name(std::string_view name) {
    const auto patterns = documented_other_names();
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return matches(p, name); });
}

std::string suggestion(std::string_view name) {
    const auto nearest = nearest_setting(name);
    return nearest ? "; did you mean " + std::string(*nearest) + "?" : std::string();
}

}  // namespace

std::optional<std::string_view> nearest_setting(std::string_view name) {
    const std::size_t most = std::max<std::size_t>(2, name.size() / 8);
    // Every edit changes the length by at most one: a setting whose length is further from the
    // name's than `most` is never near, and a name far longer than every setting is compared
    // with none.
    const auto plausible = [&](std::string_view setting) {
        const std::size_t longer = std::max(name.size(), setting.size());
        return longer - std::min(name.size(), setting.size()) <= most;
    };
    const auto settings = documented_settings();
    if (std::none_of(settings.begin(), settings.end(), plausible)) return std::nullopt;
    const std::string wanted = upper(name);
    std::optional<std::string_view> best;
    std::size_t best_distance = most + 1;
    for (const std::string_view setting : settings) {
        if (!plausible(setting)) continue;
        const std::size_t distance = edit_distance(wanted, setting);
        if (distance < best_distance) {
            best = setting;
            best_distance = distance;
        }
    }
    return best;
}

std::vector<std::string> setting_warnings(const ConfigService& config, const std::vector<std::string>& environment) {
    std::vector<std::string> warnings;
    std::set<std::string> warned;
    for (const auto& name : environment) {
        if (name.rfind(kSettingPrefix, 0) != 0 || is_setting(name) || is_other_name(name)) continue;
        if (!warned.insert(name).second) continue;
        warnings.push_back(quoted_name(name) +
                           " is set in the environment, but no setting has that name, so it is ignored" +
                           suggestion(name) + std::string(kWhereListed));
    }
    for (const auto& line : config.file_lines()) {
        const std::string where = config.file_path() + " line " + std::to_string(line.number);
        if (line.key.empty()) {
            // Not the line itself: it may hold a secret written with the wrong syntax.
            warnings.push_back(where + " is no KEY=VALUE line, # comment or blank line, so it is ignored");
        } else if (!is_setting(line.key) && warned.insert(line.key).second) {
            warnings.push_back(where + ": no setting has the name " + quoted_name(line.key) +
                               ", so the line is ignored" + suggestion(line.key) + std::string(kWhereListed));
        }
    }
    return warnings;
}

std::vector<std::string> environment_names() {
    std::vector<std::string> names;
    for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        names.emplace_back(text.substr(0, text.find('=')));
    }
    return names;
}

void warn_of_unread_settings(const ConfigService& config) {
    const auto warnings = setting_warnings(config, environment_names());
    if (warnings.empty()) return;
    const auto log = log::get("vesk_core.config");
    for (const auto& warning : warnings) log->warn("{}", warning);
}

}  // namespace vesk_core::config
