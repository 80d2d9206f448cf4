// The Markdown import: the text work, real pandoc with the clean-up read back from the
// DOCX it produces, the limits on caller text, and the route's one Drive update.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "docs_host.hpp"
#include "support/child_processes.hpp"
#include "support/descriptors_taken.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/docx_package.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/hyperlink_repair.hpp"
#include "vesk_server_plugins/google_docs/helper/markdown/markdown_text.hpp"
#include "vesk_server_plugins/google_docs/helper/update_document_markdown.hpp"

namespace markdown_import_test {

using vesk_core::Json;
namespace md = vesk_server_plugins::google_docs::helper::markdown;
namespace helper = vesk_server_plugins::google_docs::helper;
using md::DocxPackage;

// A backslash followed by n, two characters in the input, counts as a line break. A table row
// loses its indent and gets blank lines before it, while a nested bullet keeps its indent and gets
// one. The text that ends in a table row stays without the two closing line breaks that the other
// cases end with.
TEST(MarkdownText, NormalizeWhitespace) {
    const std::pair<std::string, std::string> cases[] = {
        {"  # Title\n\nText  ", "# Title\n\nText\n\n"},
        {"|a|b|", "|a|b|"},
        {"Intro\\n  |a|b|\\n|-|-|\\nAfter", "Intro\n\n\n|a|b|\n|-|-|\nAfter\n\n"},
        {"* one\n  * nested\n* flat", "* one\n\n  * nested\n* flat\n\n"},
        {"", "\n\n"},
        {"\xC2\xA0x\xE3\x80\x80", "x\n\n"},  // Unicode white space is trimmed too
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(md::normalize_whitespace(input), expected) << input;
}

// The key is the matched source text, so the repeated Markdown link to Site is listed once, while
// the HTML link with the same display text and another source is a second entry. Left out are the
// ftp address, the upper-case scheme, the URL with a space, the anchor with an attribute before
// href and the one in single quotes. An image's link is taken without its exclamation mark.
TEST(MarkdownText, LinkPatternsInOrderOncePerSourceText) {
    const std::string text =
        "[Site](https://a.example) and [Site](https://a.example) [W](www.w.example) [Bad](ftp://x) [Up](HTTPS://x)\n"
        "[Space](https://x y) [Cut](https://c.example/a)b) ![Pic](http://p.example/i.png) [](https://empty.example)\n"
        "<a href=\"https://h.example\">Site</a> <a class=\"x\" href=\"https://no.example\">No</a> <a href='q'>Q</a>";
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    // Plain tuples let one comparison cover key, text, URL and order together.
    for (const auto& pattern : md::extract_link_patterns(text)) got.emplace_back(pattern.key, pattern.display_text, pattern.url);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"[Site](https://a.example)", "Site", "https://a.example"},
        {"[W](www.w.example)", "W", "www.w.example"},
        {"[Cut](https://c.example/a)", "Cut", "https://c.example/a"},
        {"[Pic](http://p.example/i.png)", "Pic", "http://p.example/i.png"},
        {"[](https://empty.example)", "", "https://empty.example"},
        {"<a href=\"https://h.example\">Site</a>", "Site", "https://h.example"},
    };
    EXPECT_EQ(got, expected);
    // The URL runs up to the next white space, so closing punctuation stays part of it; a scheme
    // with nothing after it is no URL.
    EXPECT_EQ(md::extract_url_from_text("see www.x.example/a). next"), "www.x.example/a).");
    EXPECT_EQ(md::extract_url_from_text("none here: http:// x"), "");
}

// The DOCX a conversion produced, opened from its bytes.
struct ConvertedDocx {
    std::filesystem::path path;
    // Held by pointer because the package can be opened only after the constructor's body has
    // written the file.
    std::unique_ptr<DocxPackage> docx;
    // The name depends on the process id alone, so only one of these may be alive at a time in a
    // process. In tests with a PrivateTmpdir it has to be declared after that object, so that the
    // file is removed before the folder.
    explicit ConvertedDocx(const std::string& bytes) {
        path = std::filesystem::temp_directory_path() / ("docs-markdown-test-" + std::to_string(::getpid()) + ".docx");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before open() reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        docx = std::make_unique<DocxPackage>(DocxPackage::open(path));
    }
    ~ConvertedDocx() { std::filesystem::remove(path); }

    // Looks at the direct children of the body only, so paragraphs inside table cells are not
    // among them.
    std::vector<md::XmlNode*> paragraphs() const {
        std::vector<md::XmlNode*> out;
        for (auto* child : DocxPackage::element_children(docx->body())) {
            if (DocxPackage::is_w(child, "p")) out.push_back(child);
        }
        return out;
    }
    // The whole text has to be equal, and the first match wins; where several paragraphs share a
    // text, as the four Guide ones do, the caller has to go through paragraphs() itself.
    md::XmlNode* paragraph_with(const std::string& text) const {
        for (auto* p : paragraphs()) {
            if (md::element_text(p) == text) return p;
        }
        return nullptr;
    }
    // The URLs of a paragraph's hyperlinks, in order.
    std::vector<std::string> link_urls(md::XmlNode* paragraph) const {
        std::vector<std::string> out;
        for (auto* link : DocxPackage::w_descendants(paragraph, "hyperlink")) {
            // The relationship is a pair of target and target mode. A link whose relationship is
            // not found is listed as a question mark, so it shows up in the comparison instead of
            // dropping out of the count.
            const auto relationship = docx->relationship(DocxPackage::r_attribute(link, "id").value_or(""));
            out.push_back(relationship ? relationship->first : "?");
        }
        return out;
    }
};

// The system's temporary folder is shared with the tests running beside this one, which
// make call folders of their own: each counting test points TMPDIR at a folder of its own.
class PrivateTmpdir {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned. Changing the environment is not thread-safe, so the object has to be
    // created before a test starts threads and outlive them.
    PrivateTmpdir() {
        const char* old = std::getenv("TMPDIR");
        if (old) previous_ = old;
        setenv("TMPDIR", dir_.str().c_str(), 1);
    }
    ~PrivateTmpdir() {
        // A variable that was not set before is removed again, since one set to an empty value is
        // not the same as none. This runs before dir_ is destroyed, so TMPDIR never names a folder
        // already gone.
        if (previous_) {
            setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

private:
    vesk_test::TempDir dir_;
    std::optional<std::string> previous_;
};

// Searching backwards from position 0 tests whether the name starts with the prefix, and each
// match adds 1. The prefix has to stay the one that the conversion gives its folders, or the
// counts before and after would agree whatever was left. Listing the directory needs a free
// descriptor.
std::size_t call_folders() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        count += entry.path().filename().string().rfind("vesk-docs-markdown-", 0) == 0;
    }
    return count;
}

TEST(MarkdownConversion, RealPandocOutputIsCleanedUp) {
    const PrivateTmpdir tmpdir;
    const std::size_t folders_before = call_folders();
    // The image path names a file of the source tree, so the absence of word/media below shows
    // that it was left out on purpose and not merely missing.
    const std::string local_file = (std::filesystem::path(VESK_SOURCE_DIR) / "README.md").string();
    const std::string markdown =
        "# Heading\n\n"
        "[Guide](https://one.example)\n\n"
        "[Guide](https://two.example)\n\n"
        "[Guide](https://three.example)\n\n"
        "[Guide](https://one.example)\n\n"
        "Read the [manual](https://m.example) or *the* [faq](https://f.example) today.\n\n"
        "![a local file](" + local_file + ") ![remote](https://img.example/x.png)\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n";
    const ConvertedDocx out(helper::convert_markdown_to_docx(markdown, {}));
    const auto& docx = *out.docx;

    // No image was embedded or fetched: only their descriptions are left.
    for (const auto& name : docx.part_names()) EXPECT_EQ(name.find("word/media"), std::string::npos) << name;
    // Both images stood in one paragraph, so their descriptions form one text with the space
    // between them.
    EXPECT_NE(out.paragraph_with("a local file remote"), nullptr);

    // Margins of one inch on every section, pandoc's empty one included.
    const auto sections = DocxPackage::w_descendants(docx.body(), "sectPr");
    // Without this check a document with no section at all would pass the loop below.
    ASSERT_FALSE(sections.empty());
    for (auto* section : sections) {
        auto* margins = DocxPackage::first_w_child(section, "pgMar");
        ASSERT_NE(margins, nullptr);
        // Word measures margins in twentieths of a point: one inch is 72 points, and 72 times 20
        // is 1440.
        for (const char* side : {"top", "bottom", "left", "right"}) EXPECT_EQ(DocxPackage::w_attribute(margins, side), "1440");
    }

    // The table's properties end with exactly the six single borders.
    auto* table = DocxPackage::first_w_child(docx.body(), "tbl");
    ASSERT_NE(table, nullptr);
    auto* properties = DocxPackage::first_w_child(table, "tblPr");
    const auto members = DocxPackage::element_children(properties);
    ASSERT_TRUE(DocxPackage::is_w(members.back(), "tblBorders"));
    EXPECT_EQ(DocxPackage::w_descendants(properties, "tblBorders").size(), 1u);
    std::vector<std::string> sides;
    for (auto* border : DocxPackage::element_children(members.back())) {
        sides.push_back(DocxPackage::local_name(border));
        EXPECT_EQ(DocxPackage::w_attribute(border, "val"), "single");
        // Border widths count in eighths of a point, so 4 is a line of half a point.
        EXPECT_EQ(DocxPackage::w_attribute(border, "sz"), "4");
    }
    // The order matters as well as the set, because the schema of WordprocessingML prescribes this
    // sequence.
    EXPECT_EQ(sides, (std::vector<std::string>{"top", "left", "bottom", "right", "insideH", "insideV"}));

    // One display text, three URLs: the paragraphs take them in order; the fourth
    // keeps pandoc's own link instead of failing the import.
    std::vector<md::XmlNode*> guides;
    for (auto* p : out.paragraphs()) {
        if (md::element_text(p) == "Guide") guides.push_back(p);
    }
    // An assertion that stops the test, because the lines below index up to guides[3].
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_EQ(out.link_urls(guides[0]), std::vector<std::string>{"https://one.example"});
    EXPECT_EQ(out.link_urls(guides[1]), std::vector<std::string>{"https://two.example"});
    EXPECT_EQ(out.link_urls(guides[2]), std::vector<std::string>{"https://three.example"});
    // The fourth source text equals the first, so the extracted patterns hold three entries and
    // none is left for this paragraph; pandoc's own link already leads to the right URL.
    EXPECT_EQ(out.link_urls(guides[3]), std::vector<std::string>{"https://one.example"});
    // The second paragraph is one that the clean-up rewrote, so its run has to carry the link's
    // colour and underline itself.
    auto* written = DocxPackage::first_w_child(DocxPackage::first_w_child(guides[1], "hyperlink"), "r");
    auto* look = DocxPackage::first_w_child(written, "rPr");
    EXPECT_EQ(DocxPackage::w_attribute(DocxPackage::first_w_child(look, "color"), "val"), "0000FF");
    EXPECT_EQ(DocxPackage::w_attribute(DocxPackage::first_w_child(look, "u"), "val"), "single");
    // The mode has to be External: without it the package format would take the URL for the name
    // of a part inside the file.
    EXPECT_EQ(docx.relationship(DocxPackage::r_attribute(DocxPackage::first_w_child(guides[1], "hyperlink"), "id").value())
                  ->second,
              "External");
    // The shared paragraph style stays.
    EXPECT_NE(DocxPackage::first_w_child(guides[1], "pPr"), nullptr);

    // Links among text: rebuilt with the first URL found, all the text once and in order.
    auto* mixed = out.paragraph_with("Read the manual or the faq today.");
    ASSERT_NE(mixed, nullptr);
    // The faq keeps its word in the text but not its link, since one URL is used for the whole
    // paragraph.
    EXPECT_EQ(out.link_urls(mixed), std::vector<std::string>{"https://m.example"});

    // Pandoc wraps a heading in a bookmark pair, so the heading at the top of the text gives the
    // clean-up something to remove.
    EXPECT_TRUE(DocxPackage::w_descendants(docx.document_root(), "bookmarkStart").empty());
    EXPECT_TRUE(DocxPackage::w_descendants(docx.document_root(), "bookmarkEnd").empty());
    EXPECT_EQ(call_folders(), folders_before);
}

TEST(MarkdownConversion, FailuresAreClearAndLeaveNothingBehind) {
    const PrivateTmpdir tmpdir;
    const std::size_t folders_before = call_folders();
    // Turns a ValueError into its message, and a conversion that succeeds into a text that no
    // expectation matches. Other exception types pass through, which is why the missing program
    // and the size limit are checked on their own below.
    const auto conversion_error = [](const helper::MarkdownImportSettings& settings, const std::string& text) {
        try {
            (void)helper::convert_markdown_to_docx(text, settings);
        } catch (const vesk_core::ValueError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };

    helper::MarkdownImportSettings tiny_heap;
    tiny_heap.pandoc.heap_limit = "1m";
    // What follows the prefix is pandoc's own output about the exhausted heap, so only the
    // beginning is compared.
    EXPECT_EQ(conversion_error(tiny_heap, std::string(20000, 'x')).rfind("Markdown conversion failed: ", 0), 0u);

    const auto script = std::filesystem::temp_directory_path() / ("slow-pandoc-" + std::to_string(::getpid()));
    // The stream is closed at the end of the statement, which matters because the kernel refuses
    // to run a file still open for writing. With exec the shell becomes the sleep itself, so
    // killing the one process ends everything the script started.
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    helper::MarkdownImportSettings slow;
    slow.pandoc.program = script.string();
    slow.pandoc.timeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(conversion_error(slow, "text"), "Markdown conversion failed: pandoc did not finish within 300 ms");
    // The bound lies between the timeout of 300 ms and the script's 30 seconds: it allows for a
    // slow machine and still fails if the conversion waits for the script to end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    std::filesystem::remove(script);

    helper::MarkdownImportSettings missing;
    missing.pandoc.program = "/nonexistent/pandoc";
    // A program that cannot be found is a fault of the server's setup and not of the text, hence
    // InternalError instead of ValueError.
    EXPECT_THROW((void)helper::convert_markdown_to_docx("text", missing), vesk_core::InternalError);

    helper::MarkdownImportSettings capped;
    capped.max_markdown_bytes = 4;
    try {
        (void)helper::convert_markdown_to_docx("12345", capped);
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 413);
    }
    EXPECT_EQ(call_folders(), folders_before);
    // Every pandoc started, the failed and the killed ones too, was reaped.
    const auto zombies = vesk_test::zombie_children(::getpid());
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(zombies.empty()) << zombies.front();
}

// With no descriptor left the conversion cannot write its filter nor open pandoc's pipes:
// 503 naming the limit, and its folder gone all the same.
TEST(MarkdownConversion, AtTheOpenFileLimitIs503NamingTheLimitAndLeavesNothingBehind) {
    const PrivateTmpdir tmpdir;
    const std::size_t folders_before = call_folders();
    {
        // The inner block gives the descriptors back before call_folders() runs again, which needs
        // one to list the directory.
        const vesk_test::DescriptorsTaken taken;
        try {
            (void)helper::convert_markdown_to_docx("# A title", {});
            ADD_FAILURE() << "converted without a descriptor";
        } catch (const vesk_core::ServerBusy& busy) {
            EXPECT_EQ(busy.retry_after_seconds(), 1u);
            EXPECT_NE(std::string(busy.what()).find("open-file limit (512 descriptors)"), std::string::npos)
                << busy.what();
        }
    }
    EXPECT_EQ(call_folders(), folders_before);
}

// Descriptors that run out in the middle of an import, once pandoc has written the
// user's document into the call's folder: the call is refused 503 and the folder, the
// document with it, is gone before a descriptor is free again.
TEST(MarkdownConversion, DescriptorsRunningOutMidImportLeaveNoneOfTheUsersFiles) {
    const PrivateTmpdir tmpdir;
    const auto tmp = std::filesystem::temp_directory_path();
    const auto release = tmp / "release";
    const auto script = tmp / "writing-pandoc";
    // pandoc's first run as far as the folder sees it: the document written, then a wait.
    std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\nprintf '{\"blocks\":[]}' > document.json\n"
                             "printf 'PK' > temp.docx\nwhile [ ! -d '"
                          << release.string() << "' ]; do sleep 0.01; done\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    helper::MarkdownImportSettings settings;
    settings.pandoc.program = script.string();

    // Guards folder, which the limit thread writes and the test's own thread reads.
    std::mutex mutex;
    std::filesystem::path folder;
    std::atomic<bool> done{false};
    // Polls until a call folder holds document.json, notes that folder, uses up the descriptors,
    // and only then lets the script go on. It keeps them until done is set, so the import's
    // failure and its cleaning up both happen at the limit.
    std::thread limit([&] {
        for (bool found = false; !found;) {
            for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
                if (entry.path().filename().string().rfind("vesk-docs-markdown-", 0) != 0) continue;
                if (!std::filesystem::exists(entry.path() / "document.json")) continue;
                const std::lock_guard lock(mutex);
                folder = entry.path();
                found = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // This has to come before the release directory: the other way round the script could end
        // and the import go on while descriptors were still free.
        const vesk_test::DescriptorsTaken taken;
        std::filesystem::create_directory(release);  // needs no descriptor
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Stays empty if the conversion succeeds, and the search for the limit's text below then
    // fails.
    std::string refusal;
    try {
        (void)helper::convert_markdown_to_docx("# A title", settings);
    } catch (const vesk_core::ServerBusy& busy) {
        refusal = busy.what();
    }
    bool left = true;
    {
        const std::lock_guard lock(mutex);
        // The look has to happen before done is set, because afterwards descriptors are free again
        // and a late removal could not be told from a timely one.
        left = std::filesystem::exists(folder);  // a stat, still at the limit
    }
    done = true;
    // Joining ends the thread's scope and with it the shortage; call_folders() below can open the
    // directory only after that.
    limit.join();
    EXPECT_NE(refusal.find("open-file limit (512 descriptors)"), std::string::npos) << refusal;
    EXPECT_FALSE(left);
    EXPECT_EQ(call_folders(), 0u);
    std::filesystem::remove(script);
    std::filesystem::remove(release);
}

TEST(MarkdownRoute, OneDriveUpdateReplacesTheContentAndKeepsTheName) {
    docs_test::DocsHost host(std::map<std::string, std::string>{{"GOOGLE_DOCS_MAX_MARKDOWN_BYTES", "2000"}});
    ASSERT_EQ(host.link(), 307);
    auto& drive = host.google.drive();
    const auto id = drive.add_file(Json{{"name", "Plan"}, {"mimeType", docs_test::kDocsMime}});
    // Forgets the requests made while linking, so the counts below cover this one call.
    host.google.clear_requests();
    const auto answer = host.post("/update_document_markdown",
                                  Json{{"document_id", id}, {"markdown_content", "# Plan\\n- [x](https://x.example)"}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"]["name"], "Plan");
    const auto uploads = host.requests_to("/upload/drive/v3/files/" + id);
    ASSERT_EQ(uploads.size(), 1u);
    // Not resumable; the metadata part is empty, the media part a DOCX.
    EXPECT_EQ(uploads[0].query_param("uploadType"), "multipart");
    // The blank line ends the part's headers and the empty object is its whole body. No name is
    // sent, so Drive has none to change and the file stays Plan.
    EXPECT_NE(uploads[0].body.find("\r\n\r\n{}\r\n"), std::string::npos);
    EXPECT_EQ(uploads[0].body.find("\"name\""), std::string::npos);
    EXPECT_NE(uploads[0].body.find("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
              std::string::npos);
    EXPECT_EQ(host.requests_to("/drive/v3/").size(), 1u);
    // A DOCX is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(drive.content(id)->substr(0, 2), "PK");

    host.google.clear_requests();
    // One byte over the configured 2000: the refusal has to come before a request goes to Drive,
    // as the empty list below shows.
    const auto large = host.post("/update_document_markdown",
                                 Json{{"document_id", id}, {"markdown_content", std::string(2001, 'x')}});
    EXPECT_EQ(large.status, 413);
    EXPECT_TRUE(host.requests_to("/drive/v3/").empty());
    // Called as a tool, a failure comes back as a result marked isError.
    const auto tool = host.tool("update_document_markdown", Json{{"document_id", "missing"}, {"markdown_content", "x"}});
    EXPECT_EQ(tool["isError"], true);
}

// A loopback port that listens and never accepts: a connection anyone opened to it
// waits in its backlog, where accepted() finds it.
class SilentListener {
public:
    // Port 0 lets the system choose a free port, and getsockname then reads which one it was. The
    // calls are chained so that each runs only if the one before it succeeded. The socket is
    // non-blocking because accepted() would otherwise wait for ever when nobody has connected.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // Takes one waiting connection off the backlog and closes it, so a second call reports on the
    // next one.
    bool accepted() const {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection >= 0) ::close(connection);
        return connection >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Images that name the network, endless or private files, and a raw LaTeX include: the
// route writes each image's description and nothing else, at once, with no fetch.
TEST(MarkdownRoute, HostileImagesAreNeitherFetchedNorRead) {
    const SilentListener listener;
    docs_test::DocsHost host;
    ASSERT_EQ(host.link(), 307);
    auto& drive = host.google.drive();
    const auto id = drive.add_file(Json{{"name", "Plan"}, {"mimeType", docs_test::kDocsMime}});
    // The same address serves as a Markdown image, inside the metadata block and in raw HTML, so a
    // fetch from any of the three reaches the listener.
    const std::string pixel = "http://127.0.0.1:" + std::to_string(listener.port()) + "/pixel.png";
    const std::string markdown = "Net ![net](" + pixel + ")\n\n"
                                 "Zero ![zero](/dev/zero)\n\n"
                                 "Passwd ![passwd](/etc/passwd)\n\n"
                                 "Url ![url](file:///etc/passwd)\n\n"
                                 "---\ntitle: \"![meta](" + pixel + ")\"\n---\n\n"
                                 "\\input{/etc/passwd}\n\n<img src=\"" + pixel + "\">\n";
    const auto answer = host.post("/update_document_markdown", Json{{"document_id", id}, {"markdown_content", markdown}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();

    // Reads back what the upload left in Drive, the result a user would see.
    const ConvertedDocx out(*drive.content(id));
    for (const auto& name : out.docx->part_names()) EXPECT_EQ(name.find("word/media"), std::string::npos) << name;
    // Each line is the word before the image followed by the image's description.
    for (const char* line : {"Net net", "Zero zero", "Passwd passwd", "Url url"}) {
        EXPECT_NE(out.paragraph_with(line), nullptr) << line;
    }
    // The password file's entry for the superuser starts with this text, so finding it would mean
    // that the file's content had reached the document.
    EXPECT_EQ(md::element_text(out.docx->document_root()).find("root:"), std::string::npos);
    // Checked after the answer has arrived, when a fetch made during the conversion would already
    // be waiting in the backlog.
    EXPECT_FALSE(listener.accepted());
}

}  // namespace markdown_import_test
