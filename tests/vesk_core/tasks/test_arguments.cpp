/*
 * Checks how bind_arguments() turns positional and keyword arguments into one object keyed by
 * parameter name, and which definitions a TaskRegistry turns down. Both parts start from
 * fetch_like(), which has two required parameters and one with a default. The refusal tables
 * compare whole messages, so a reworded message has to be changed here too.
 */
#include <gtest/gtest.h>

#include "vesk_core/tasks/arguments.hpp"
#include "vesk_core/tasks/task_errors.hpp"
#include "vesk_core/tasks/task_registry.hpp"

namespace {

using vesk_core::Json;
using vesk_core::tasks::bind_arguments;
using vesk_core::tasks::TaskArgumentError;
using vesk_core::tasks::TaskDefinition;

// The body is not run by these tests, but it has to be there, since the registry refuses a
// definition without one.
TaskDefinition fetch_like() {
    return TaskDefinition{.name = "pkg.fetch",
                          .parameters = {"auth_key", "repository", {"query_project_details", false}},
                          .options = {},
                          .body = [](auto&, const Json&) -> Json { return nullptr; }};
}

TEST(BindArguments, FillsParametersFromPositionalsKeywordsAndDefaults) {
    struct Case {
        const char* name;
        Json args;
        Json kwargs;
        Json expected;
    };
    // In the mixed row "k" fills auth_key by position, the keyword fills repository, and
    // query_project_details falls back to false. The last row passes two nulls, which count as
    // given, so neither required parameter is reported missing.
    const std::vector<Case> cases = {
        {"all positional", Json::array({"k", "o/r", true}), Json::object(),
         Json{{"auth_key", "k"}, {"repository", "o/r"}, {"query_project_details", true}}},
        {"all keyword, out of order", Json::array(),
         Json{{"repository", "o/r"}, {"query_project_details", true}, {"auth_key", "k"}},
         Json{{"auth_key", "k"}, {"repository", "o/r"}, {"query_project_details", true}}},
        {"mixed, default used", Json::array({"k"}), Json{{"repository", "o/r"}},
         Json{{"auth_key", "k"}, {"repository", "o/r"}, {"query_project_details", false}}},
        {"null is a value, not a missing argument", Json::array({nullptr, nullptr}), Json::object(),
         Json{{"auth_key", nullptr}, {"repository", nullptr}, {"query_project_details", false}}},
    };
    for (const auto& c : cases) {
        const Json bound = bind_arguments(fetch_like(), c.args, c.kwargs);
        EXPECT_EQ(bound, c.expected) << c.name;
        // Members follow the declared order whatever order the keywords came in.
        EXPECT_EQ(bound.begin().key(), "auth_key") << c.name;
    }
}

TEST(BindArguments, RefusesCallsThatDoNotFitWithAClearMessage) {
    struct Case {
        Json args;
        Json kwargs;
        std::string message;
    };
    // Each row breaks one rule. In the third, "k" already fills auth_key by position, so the
    // keyword of the same name is a second value. The last two rows give the wrong JSON shape: an
    // object for the positionals and a list for the keywords.
    const std::vector<Case> cases = {
        {Json::array({"k", "o/r", true, 4}), Json::object(), "Task pkg.fetch takes 3 arguments but 4 were given"},
        {Json::array({"k", "o/r"}), Json{{"token", "x"}}, "Task pkg.fetch got an unexpected keyword argument 'token'"},
        {Json::array({"k"}), Json{{"auth_key", "again"}, {"repository", "r"}},
         "Task pkg.fetch got multiple values for argument 'auth_key'"},
        {Json::array({"k"}), Json::object(), "Task pkg.fetch missing required argument 'repository'"},
        {Json{{"not", "a list"}}, Json::object(), "Positional arguments of task pkg.fetch must be a list"},
        {Json::array(), Json::array(), "Keyword arguments of task pkg.fetch must be a mapping"},
    };
    for (const auto& c : cases) {
        try {
            bind_arguments(fetch_like(), c.args, c.kwargs);
            // This records the failure without leaving the loop, so the remaining rows are still
            // checked.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const TaskArgumentError& error) {
            // The message is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(TaskRegistry, RefusesDefinitionsThatWouldMakeCallsAmbiguous) {
    // A registry of its own, so nothing here reaches the process-wide one.
    vesk_core::tasks::TaskRegistry registry;
    // Registered first, so that the first row of the table below is a duplicate.
    registry.add(fetch_like());
    EXPECT_NE(registry.find("pkg.fetch"), nullptr);
    EXPECT_EQ(registry.find("pkg.other"), nullptr);

    // Shared by the rows that test something other than the body, so a missing body cannot be the
    // reason for their refusal.
    const auto body = [](auto&, const Json&) -> Json { return nullptr; };
    const std::vector<std::pair<TaskDefinition, std::string>> bad = {
        {fetch_like(), "Task pkg.fetch is registered twice"},
        {TaskDefinition{.name = "", .parameters = {}, .options = {}, .body = body}, "A task needs a name"},
        {TaskDefinition{.name = "pkg.a", .parameters = {}, .options = {}, .body = nullptr}, "Task pkg.a has no body"},
        {TaskDefinition{.name = "pkg.b", .parameters = {"x", "x"}, .options = {}, .body = body},
         "Task pkg.b declares parameter x twice"},
        {TaskDefinition{.name = "pkg.c", .parameters = {{"x", 1}, "y"}, .options = {}, .body = body},
         "Task pkg.c: parameter y without default follows one with a default"},
    };
    for (const auto& [definition, message] : bad) {
        try {
            registry.add(definition);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const std::logic_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // A refused definition leaves nothing behind, and the refused duplicate did not remove the
    // first registration.
    EXPECT_EQ(registry.names(), std::vector<std::string>{"pkg.fetch"});
}

}  // namespace
