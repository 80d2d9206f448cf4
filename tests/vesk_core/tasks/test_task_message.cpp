/*
 * Checks that a TaskMessage comes back unchanged when its dump() is parsed again, that dump()
 * refuses bytes that are not UTF-8, that parse() refuses malformed messages, and that new task ids
 * look like random UUIDs. The cases share no state and need no running service. Comparisons are
 * mostly made on dumped text, since equal values in another member order would still give
 * different text.
 */
#include <gtest/gtest.h>

#include "vesk_core/tasks/task_errors.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace {

using vesk_core::Json;
using vesk_core::tasks::TaskMessage;

TEST(TaskMessage, TravelsAsJsonTextWithDateTimesAndMemberOrderUntouched) {
    TaskMessage message = TaskMessage::from_signature(vesk_core::tasks::signature(
        "pkg.search",
        Json::array({"2024-01-01 00:00:00", Json{{"until", "2024-01-31T23:59:59+05:30"}, {"since", "2024-01-01"}}}),
        Json{{"parameters", Json{{"z", 1}, {"a", 2.5}, {"m", "caf\u00e9 \U0001F600"}}}}));
    message.retries = 2;
    message.chord = vesk_core::tasks::ChordLink{"chord-1", 7};
    message.results_of = vesk_core::tasks::ChordResultsLink{"chord-0", 20};

    const TaskMessage back = TaskMessage::parse(message.dump());
    EXPECT_EQ(back.id, message.id);
    EXPECT_EQ(back.task, "pkg.search");
    EXPECT_EQ(back.retries, 2);
    ASSERT_TRUE(back.chord);
    EXPECT_EQ(back.chord->chord_id, "chord-1");
    EXPECT_EQ(back.chord->index, 7u);
    ASSERT_TRUE(back.results_of);
    EXPECT_EQ(back.results_of->chord_id, "chord-0");
    EXPECT_EQ(back.results_of->size, 20u);
    // Same text, so keys built from the arguments on either side match.
    EXPECT_EQ(back.args.dump(), message.args.dump());
    EXPECT_EQ(back.kwargs.dump(), message.kwargs.dump());
    // "since" sorts before "until", so an object that reordered its members by key would put
    // "since" first here.
    EXPECT_EQ(back.args[1].begin().key(), "until");
    EXPECT_EQ(back.args[0], "2024-01-01 00:00:00");
}

TEST(TaskMessage, RefusesTextThatIsNotUtf8BeforeItIsQueued) {
    // The byte 0xff cannot occur in UTF-8. Building the message must still succeed: this line
    // stands outside EXPECT_THROW, so a throw here would fail the test.
    TaskMessage message = TaskMessage::from_signature(vesk_core::tasks::signature("pkg.t", Json::array({"\xff\xfe"})));
    EXPECT_THROW(message.dump(), vesk_core::tasks::TaskArgumentError);
}

TEST(TaskMessage, RefusesMalformedMessages) {
    // Apart from the first two, each text is valid JSON with one field missing, of the wrong type
    // or negative.
    const std::vector<std::string> bad = {
        "not json",
        "[]",
        R"({"task": "t"})",
        R"({"id": "1", "task": 5})",
        R"({"id": "1", "task": "t", "args": {}})",
        R"({"id": "1", "task": "t", "retries": -1})",
        R"({"id": "1", "task": "t", "chord": {"id": "c"}})",
        R"({"id": "1", "task": "t", "chord": {"id": "c", "index": -3}})",
        R"({"id": "1", "task": "t", "results_of": {"id": "c"}})",
        R"({"id": "1", "task": "t", "results_of": {"id": 4, "size": 2}})",
    };
    for (const auto& text : bad) EXPECT_THROW(TaskMessage::parse(text), std::invalid_argument) << text;
}

TEST(TaskMessage, IdsAreFreshAndUuidShaped) {
    const std::string a = vesk_core::tasks::new_task_id();
    const std::string b = vesk_core::tasks::new_task_id();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the UUID version.
    EXPECT_EQ(a[14], '4');
}

}  // namespace
