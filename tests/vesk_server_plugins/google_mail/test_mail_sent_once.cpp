// A mail Gmail may have sent is never sent again: the relay in front of Gmail reads the
// send and closes the connection the profile lookup before it left kept.
#include <gtest/gtest.h>

#include "fakes/dropping_relay.hpp"
#include "mail_host.hpp"

namespace mail_sent_once_test {

using mail_plugin_test::MailHost;
using vesk_core::Json;

TEST(MailDroppedWrite, SendIsReadOnceAndAnswers502) {
    vesk_test::DroppingRelay relay("POST /gmail/v1/users/me/messages/send");
    MailHost host({{"GOOGLE_GMAIL_API_ROOT", relay.base_url() + "/"}});
    relay.forward_to(host.google.port());
    ASSERT_EQ(host.link(), 307);

    const auto sent = host.send_form("/send_email", {{"mail_to", "bob@example.com", "", ""}, {"mail_subject", "Once", "", ""}});
    EXPECT_EQ(sent.status, 502) << sent.body.dump();
    EXPECT_NE(sent.body.dump().find("closed the connection before answering; the request may have been carried out"),
              std::string::npos)
        << sent.body.dump();
    EXPECT_EQ(relay.matching_reads(), 1u);
    EXPECT_GE(relay.carried_before_drop(), 1u) << "the send rode the profile lookup's connection";
    for (const auto& call : host.gmail_calls()) EXPECT_NE(call, "POST /gmail/v1/users/me/messages/send");
}

}  // namespace mail_sent_once_test
