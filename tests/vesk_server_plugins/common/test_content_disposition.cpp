// The attachment header of file answers: plain names keep the plain form, anything else
// stays one well-formed field that still names the file exactly.
#include <gtest/gtest.h>

#include "vesk_core/http/ascii.hpp"
#include "vesk_server_plugins/common/content_disposition.hpp"

TEST(AttachmentDisposition, NamesAreQuotedEscapedOrEncodedAsTheyNeed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"notes.txt", "attachment; filename=\"notes.txt\""},
        {"Q3 report (final); v2.pdf", "attachment; filename=\"Q3 report (final); v2.pdf\""},
        {"say \"hi\".txt", "attachment; filename=\"say \\\"hi\\\".txt\""},
        {"back\\slash", "attachment; filename=\"back\\\\slash\""},
        // The line that would have added a cookie is gone; the rest of the name stays.
        {"a.txt\"\r\nSet-Cookie: s=1", "attachment; filename=\"a.txt\\\"Set-Cookie: s=1\""},
        {std::string("tab\there\0.txt", 13), "attachment; filename=\"tabhere.txt\""},
        {"caf\xC3\xA9.pdf", "attachment; filename=\"caf_.pdf\"; filename*=UTF-8''caf%C3%A9.pdf"},
        {"\xE2\x82\xAC 100 \"x\".txt",
         "attachment; filename=\"_ 100 \\\"x\\\".txt\"; filename*=UTF-8''%E2%82%AC%20100%20%22x%22.txt"},
        {"\xF0\x9F\x93\x84", "attachment; filename=\"_\"; filename*=UTF-8''%F0%9F%93%84"},
        // Bytes that are not UTF-8 are named as the replacement character.
        {"bad\xFF.bin", "attachment; filename=\"bad_.bin\"; filename*=UTF-8''bad%EF%BF%BD.bin"},
        {"\xC3", "attachment; filename=\"_\"; filename*=UTF-8''%EF%BF%BD"},
        {"", "attachment; filename=\"file\""},
        {"\r\n", "attachment; filename=\"file\""},
    };
    for (const auto& [name, expected] : cases) {
        const std::string value = vesk_server_plugins::common::attachment_disposition(name);
        EXPECT_EQ(value, expected) << name;
        EXPECT_TRUE(vesk_core::http::is_field_value(value)) << name;
        for (const char c : value) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << name;
    }
}
