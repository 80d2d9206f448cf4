#include "vesk_server_plugins/common/refresh_lock.hpp"

namespace vesk_server_plugins::common {

IntegrationRefreshLocks::Guard::Guard(IntegrationRefreshLocks& locks, std::string record_id)
    : locks_(locks), record_id_(std::move(record_id)) {
    locks_.acquire(record_id_);
}

IntegrationRefreshLocks::Guard::~Guard() { locks_.release(record_id_); }

void IntegrationRefreshLocks::acquire(const std::string& record_id) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[record_id];  // references into an unordered_map survive rehashing
    ++entry.users;
    released_.wait(lock, [&entry] { return !entry.held; });
    entry.held = true;
}

void IntegrationRefreshLocks::release(const std::string& record_id) {
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(record_id);
        if (found == entries_.end()) return;
        found->second.held = false;
        if (--found->second.users == 0) entries_.erase(found);
    }
    // One condition for every record: waiters of other records recheck and sleep again.
    released_.notify_all();
}

std::size_t IntegrationRefreshLocks::entries() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vesk_server_plugins::common
