// A call's temporary folder goes with everything in it on every road, with no descriptor
// left to open: what the call wrote is removed through the folder's own descriptor, and
// a folder inside that needs one more is removed by the maker's next folder.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "support/descriptors_taken.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/temporary_folder.hpp"

namespace temporary_folder_test {
namespace {

using vesk_core::helpers::LeftoverFolders;
using vesk_core::helpers::TemporaryFolder;
namespace fs = std::filesystem;

// TMPDIR pointed at a folder of the test's own, which is empty unless a folder was left.
class OwnTmpdir {
public:
    bool empty() const { return fs::is_empty(dir_.path()); }
    const fs::path& path() const { return dir_.path(); }

private:
    vesk_test::TempDir dir_;
    vesk_test::ScopedEnv tmpdir_{"TMPDIR", dir_.str()};
};

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(TemporaryFolder, IsMadeUnderTmpdirAndGoesWithWhatItHolds) {
    const OwnTmpdir tmpdir;
    const auto leftovers = std::make_shared<LeftoverFolders>();
    fs::path made;
    {
        const TemporaryFolder folder("vesk-test-call-", "the test's folder", leftovers);
        made = folder.path();
        EXPECT_EQ(made.parent_path(), tmpdir.path());
        EXPECT_EQ(made.filename().string().rfind("vesk-test-call-", 0), 0u);
        write(made / "document.json", "{\"user\":\"content\"}");
        fs::create_directories(made / "media" / "deeper");
        write(made / "media" / "deeper" / "image.png", "png");
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(tmpdir.empty());
    EXPECT_EQ(leftovers->size(), 0u);
}

// The fault this mends: at the open-file limit a removal that must open the folder could
// not, and the user's document stayed in the shared temporary folder.
TEST(TemporaryFolder, AtTheOpenFileLimitTheCallsFilesAreRemovedAtOnce) {
    const OwnTmpdir tmpdir;
    const auto leftovers = std::make_shared<LeftoverFolders>();
    bool left = true;
    {
        std::optional<TemporaryFolder> folder(std::in_place, "vesk-test-call-", "the test's folder", leftovers);
        const fs::path made = folder->path();
        for (const char* name : {"image-descriptions.lua", "document.json", "temp.docx", "cleaned_document.docx"}) {
            write(made / name, "the user's content");
        }
        const vesk_test::DescriptorsTaken taken;
        folder.reset();
        left = fs::exists(made);  // a stat: no descriptor
    }
    EXPECT_FALSE(left);
    EXPECT_TRUE(tmpdir.empty());
    EXPECT_EQ(leftovers->size(), 0u);
}

TEST(TemporaryFolder, AFolderInsideThatNeedsADescriptorGoesWithTheMakersNextFolder) {
    const OwnTmpdir tmpdir;
    const auto leftovers = std::make_shared<LeftoverFolders>();
    fs::path made;
    {
        std::optional<TemporaryFolder> folder(std::in_place, "vesk-test-call-", "the test's folder", leftovers);
        made = folder->path();
        write(made / "document.json", "the user's content");
        fs::create_directory(made / "media");
        write(made / "media" / "image.png", "png");
        const vesk_test::DescriptorsTaken taken;
        folder.reset();
    }
    EXPECT_FALSE(fs::exists(made / "document.json")) << "what needed no descriptor went at once";
    EXPECT_EQ(leftovers->size(), 1u);
    {
        const TemporaryFolder next("vesk-test-call-", "the test's folder", leftovers);
        EXPECT_FALSE(fs::exists(made));
        EXPECT_EQ(leftovers->size(), 0u);
    }
    EXPECT_TRUE(tmpdir.empty());
}

TEST(TemporaryFolder, MadeAtTheOpenFileLimitIsRefused503AndLeavesNothing) {
    const OwnTmpdir tmpdir;
    {
        const vesk_test::DescriptorsTaken taken;
        try {
            const TemporaryFolder folder("vesk-test-call-", "the test's folder", nullptr);
            ADD_FAILURE() << "made without a descriptor";
        } catch (const vesk_core::ServerBusy& busy) {
            EXPECT_NE(std::string(busy.what()).find("the test's folder"), std::string::npos) << busy.what();
        }
    }
    EXPECT_TRUE(tmpdir.empty());
}

TEST(TemporaryFolder, RemoveReportsAndTheDestructorHasNothingLeft) {
    const OwnTmpdir tmpdir;
    TemporaryFolder folder("vesk-test-call-", "the test's folder", nullptr);
    write(folder.path() / "temp.docx", "bytes");
    folder.remove();
    EXPECT_TRUE(tmpdir.empty());
    folder.remove();  // once gone, nothing to do
}

}  // namespace
}  // namespace temporary_folder_test
