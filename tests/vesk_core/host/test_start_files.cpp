// A data folder's first files are made by one process at a time, and a refused start removes
// only what it made while no other process held the folder. Another process is stood for here
// by a hold of this one's own: flock(2) locks of two opened descriptors exclude each other as
// two processes' do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/secret_key.hpp"
#include "vesk_core/host/folder_hold.hpp"
#include "vesk_core/host/start_files.hpp"

namespace vesk_core::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing)) names.insert(entry.path().filename().string());
    return names;
}

// What a start writes: the store's files and the key file.
void write_first_files(const fs::path& folder) {
    for (const char* name : {"vesk.db", "vesk.db-wal", "secret.key"}) std::ofstream(folder / name) << "made";
}

TEST(StartFiles, ARefusedStartRemovesWhatItMadeOnlyWhenNoOtherProcessHoldsTheFolder) {
    struct Case {
        const char* what;
        bool folder_there;  // holding notes.txt
        bool held_by_another;
    };
    const Case cases[] = {
        {"a new folder, alone", false, false},
        {"a folder that was there, alone", true, false},
        {"a new folder another process made and holds", false, true},
        {"a folder that was there, held by another", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vesk_test::TempDir dir;
        const fs::path folder = dir.path() / "deep" / "var";
        if (c.folder_there) {
            fs::create_directories(folder);
            std::ofstream(folder / "notes.txt") << "kept";
        }
        std::optional<FolderHold> other;
        if (c.held_by_another) other.emplace(folder.string());  // a server that started first
        const auto before = listing(folder);
        {
            StartFiles start(folder.string());
            write_first_files(folder);
        }
        if (!c.held_by_another) {
            EXPECT_EQ(listing(folder), before);
            EXPECT_EQ(fs::exists(dir.path() / "deep"), c.folder_there);
        } else {
            // Whatever is there may be the other's, made and opened while this start ran.
            EXPECT_EQ(listing(folder).count("vesk.db"), 1u);
            EXPECT_EQ(listing(folder).count("secret.key"), 1u);
            EXPECT_EQ(listing(folder).count("notes.txt"), c.folder_there ? 1u : 0u);
        }
    }
}

// A kept start holds the folder shared: another start goes on beside it, and removes nothing
// when refused; once the first has gone, a refused start has the folder alone again.
TEST(StartFiles, AKeptStartHoldsTheFolderWhileItRuns) {
    const vesk_test::TempDir dir;
    const fs::path folder = dir.path() / "var";
    std::optional<StartFiles> serving(std::in_place, folder.string());
    write_first_files(folder);
    serving->keep();
    const auto served = listing(folder);
    {
        StartFiles refused(folder.string());
        std::ofstream(folder / "vesk.db-shm") << "opened by both";
    }
    EXPECT_EQ(listing(folder).count("vesk.db-shm"), 1u);
    serving.reset();
    {
        StartFiles refused(folder.string());
        std::ofstream(folder / "other.txt") << "made alone";
    }
    EXPECT_EQ(listing(folder).count("other.txt"), 0u);
    EXPECT_EQ(listing(folder).count("vesk.db"), 1u);
}

// A start that comes while another makes the folder's first files waits; when the other is
// refused and removes the folder it made, the waiting start makes it again and holds that one.
TEST(StartFiles, AStartWaitsForTheMakerAndHoldsTheFolderMadeAgain) {
    const vesk_test::TempDir dir;
    const fs::path folder = dir.path() / "var";
    std::optional<StartFiles> first(std::in_place, folder.string());
    write_first_files(folder);
    std::atomic<bool> held{false};
    std::thread second([&] {
        StartFiles start(folder.string());
        held = true;
        std::ofstream(folder / "vesk.db") << "the second's";
        start.keep();
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(held) << "the second start went on while the first made the folder's files";
    first.reset();  // refused: its files and its folder go
    second.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(listing(folder), std::set<std::string>{"vesk.db"});
}

// Processes that start at once on a new folder agree on one key, and none reads a key file
// before it is whole (the key is written under another name, then linked to its own).
TEST(StartFiles, StartsAtOnceAgreeOnOneWholeKey) {
    constexpr int kRounds = 20;
    constexpr int kStarts = 8;
    for (int round = 0; round < kRounds; ++round) {
        const vesk_test::TempDir dir;
        const std::string folder = (dir.path() / "var").string();
        std::vector<std::optional<crypto::StartKey>> keys(kStarts);
        std::vector<std::string> faults(kStarts);
        std::atomic<int> ready{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back([&, i] {
                ++ready;
                while (ready < kStarts) std::this_thread::yield();
                try {
                    keys[i] = crypto::load_start_key(ConfigService(), folder);
                } catch (const std::exception& fault) {
                    faults[i] = fault.what();
                }
            });
        }
        for (auto& start : starts) start.join();
        int generated = 0;
        for (int i = 0; i < kStarts; ++i) {
            ASSERT_TRUE(keys[i]) << "round " << round << ": " << faults[i];
            EXPECT_EQ(keys[i]->key, keys[0]->key);
            generated += keys[i]->generated_file.empty() ? 0 : 1;
        }
        EXPECT_EQ(generated, 1);
        EXPECT_EQ(listing(folder), std::set<std::string>{"secret.key"}) << "a draft of the key was left";
    }
}

}  // namespace
}  // namespace vesk_core::host
