#pragma once
// A folder of one call's own under the system's temporary folder ($TMPDIR, else /tmp),
// removed with everything in it when the call leaves, by any road, the open-file limit's
// refusal included: what a call wrote there is the user's and never stays behind.
//
// The folder is opened when it is made and that descriptor is kept, so removing it takes
// no new one: its entries are listed through it and unlinked by name. Only a folder inside
// needs a descriptor of its own; what could not be removed for want of one is left on the
// maker's LeftoverFolders, removed again when its next folder is made or removed (by then
// descriptors are free), and logged. A folder that cannot be opened when it is made is
// removed at once and the call refused: 503 naming the limit at the limit
// (threading/descriptor_limit.hpp), else InternalError.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_core::helpers {

// The folders a maker's calls could not remove, for its next call to remove: at most 64,
// the oldest given up (and logged) past that.
class LeftoverFolders {
public:
    void add(std::filesystem::path path);
    // Removes what it can; keeps the rest.
    void retry() noexcept;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
};

class TemporaryFolder {
public:
    // A new folder "<prefix>XXXXXX"; `what` names it in errors and logs ("the Markdown
    // import's folder").
    TemporaryFolder(std::string_view prefix, std::string what, std::shared_ptr<LeftoverFolders> leftovers);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Removes it now, for a road that must report the failure: InternalError naming it,
    // the folder left to the destructor.
    void remove();

private:
    // Empties the folder through its kept descriptor and removes it; false with the
    // first error otherwise.
    bool remove_now(std::error_code& error) noexcept;

    std::filesystem::path path_;
    std::string what_;
    std::shared_ptr<LeftoverFolders> leftovers_;
    int descriptor_ = -1;
};

}  // namespace vesk_core::helpers
