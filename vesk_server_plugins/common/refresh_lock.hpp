#pragma once
// One lock per stored integration, for the token refreshes of plug-ins whose provider
// rotates refresh tokens: each refresh spends the stored refresh token, so two refreshes
// of one record at once would see one of them refused, or store a token already spent.
//
// A request that meets a rejected access token takes its record's lock, reads the record
// again and refreshes only when the stored access token is still the rejected one;
// otherwise another request has refreshed meanwhile and the stored token is used as it
// is. Records are told apart by their store id; an entry lives only while someone holds
// or waits for it, so the table stays as small as the refreshes in flight.
//
// The locks serialise the refreshes of one process; processes sharing a store do not
// see each other's.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vesk_server_plugins::common {

class IntegrationRefreshLocks {
public:
    // Holds one record's lock from construction to destruction.
    class Guard {
    public:
        Guard(IntegrationRefreshLocks& locks, std::string record_id);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        IntegrationRefreshLocks& locks_;
        std::string record_id_;
    };

    IntegrationRefreshLocks() = default;
    IntegrationRefreshLocks(const IntegrationRefreshLocks&) = delete;
    IntegrationRefreshLocks& operator=(const IntegrationRefreshLocks&) = delete;

    // Waits until no one else holds the record's lock.
    Guard lock(const std::string& record_id) { return Guard(*this, record_id); }

    // Records whose lock is held or awaited (for tests).
    std::size_t entries() const;

private:
    struct Entry {
        bool held = false;
        std::size_t users = 0;  // the holder and the waiters
    };

    void acquire(const std::string& record_id);
    void release(const std::string& record_id);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vesk_server_plugins::common
