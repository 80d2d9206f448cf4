#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/commands.hpp"
#include "vesk_core/exception.hpp"

namespace vesk_core::cli {
namespace {

// Every command takes these (store_options.hpp), so the help adds them to each.
constexpr const char* kDataDirOption =
    "  --data-dir DIR   the data folder (default ./var): the SQLite store vesk.db unless\n"
    "                   VESK_DATABASE_URL is set, secret.key unless VESK_SECRET_KEY is set\n";
constexpr const char* kConfigOption =
    "  --config FILE    settings as KEY=VALUE lines; the environment wins over the file\n";

void print_overview(std::ostream& out, const CommandTable& commands) {
    out << "usage: vesk <command> [options]\n"
           "       vesk <command> --help\n"
           "\n"
           "commands:\n";
    std::size_t width = 0;
    for (const auto& [name, command] : commands) width = std::max(width, name.size());
    for (const auto& [name, command] : commands) {
        out << "  " << name << std::string(width - name.size() + 2, ' ') << command.summary << "\n";
    }
    out << "\nSettings come from the environment and --config FILE; every one is listed in "
           "docs/SETTINGS.md.\n";
}

void print_usage_line(std::ostream& out, const Command& command) {
    out << "usage: vesk " << command.synopsis << " [--data-dir DIR] [--config FILE]\n";
}

void print_help(std::ostream& out, const Command& command) {
    print_usage_line(out, command);
    out << "\n" << command.description << "\noptions:\n"
        << command.options << (*command.data_dir_option != '\0' ? command.data_dir_option : kDataDirOption)
        << kConfigOption;
    if (*command.notes != '\0') out << "\n" << command.notes;
    out << "\nEvery setting: docs/SETTINGS.md.\n";
}

// Help is asked by "--help" anywhere or "-h" anywhere among the command's words; it is
// answered before the words are parsed, so it needs no valid options and touches nothing.
bool asks_for_help(const Words& words) {
    for (const auto& word : words) {
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

}  // namespace

int run(int argc, char** argv, const CommandTable& commands) {
    if (argc < 2) {
        print_overview(std::cerr, commands);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h") {
        if (argc > 2) {
            if (const auto it = commands.find(argv[2]); it != commands.end()) {
                print_help(std::cout, it->second);
                return 0;
            }
        }
        print_overview(std::cout, commands);
        return 0;
    }
    const auto it = commands.find(argv[1]);
    if (it == commands.end()) {
        std::cerr << "vesk: unknown command '" << argv[1] << "'\n\n";
        print_overview(std::cerr, commands);
        return 2;
    }
    const Command& command = it->second;
    const Words words(argv + 2, argv + argc);
    if (asks_for_help(words)) {
        print_help(std::cout, command);
        return 0;
    }
    try {
        return command.run(words);
    } catch (const UsageError& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.what() << "\n\n";
        print_usage_line(std::cerr, command);
        std::cerr << "(vesk " << argv[1] << " --help tells more)\n";
        return 2;
    } catch (const InternalError& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.cause() << "\n";  // the operator gets the cause
        return 1;
    } catch (const ServiceUnavailable& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.message() << ": " << error.cause() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
}

}  // namespace vesk_core::cli
