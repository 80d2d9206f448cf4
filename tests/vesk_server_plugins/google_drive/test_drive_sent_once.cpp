// A file Drive may have made is never uploaded again: the relay in front of Drive reads
// the upload and closes the kept connection without answering.
#include <gtest/gtest.h>

#include "drive_host.hpp"
#include "fakes/dropping_relay.hpp"

namespace drive_sent_once_test {

using drive_test::DriveHost;

TEST(DriveDroppedWrite, CreateFileIsReadOnceAndAnswers502) {
    vesk_test::DroppingRelay relay("POST /upload/drive/v3/files");
    DriveHost host({{"GOOGLE_DRIVE_API_ROOT", relay.base_url() + "/"}});
    relay.forward_to(host.google.port());
    ASSERT_EQ(host.link(), 307);
    ASSERT_EQ(host.post("/search_files").status, 200);  // leaves its connection kept

    const auto created = host.upload("/create_file", {{"file", "a,b\n1,2\n", "table.txt", "text/csv"}});
    EXPECT_EQ(created.status, 502) << created.body.dump();
    EXPECT_NE(created.body.dump().find("closed the connection before answering; the request may have been carried out"),
              std::string::npos)
        << created.body.dump();
    EXPECT_EQ(relay.matching_reads(), 1u);
    EXPECT_GE(relay.carried_before_drop(), 1u) << "the upload rode the search's connection";
    for (const auto& request : host.drive_requests()) EXPECT_EQ(request.path.find("/upload/"), std::string::npos);
}

}  // namespace drive_sent_once_test
