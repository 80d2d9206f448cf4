#pragma once
// The files SQLite keeps for a store in WAL mode: the database, its -wal and its -shm.
// SQLite maps the -shm file into memory; a page of it that can no longer be written (the
// file made immutable, its file system made read-only) raises SIGBUS on the next store
// call instead of an error code, so the file is looked at before SQLite touches it.
#include <optional>
#include <string>

namespace vesk_core::store {

std::string sqlite_wal_path(const std::string& database_path);
std::string sqlite_shm_path(const std::string& database_path);

// For the start: why this process cannot write the store file, its -wal or its -shm
// (those that exist), or create them in their folder; the text names the file. None
// when all can be written.
std::optional<std::string> sqlite_files_write_fault(const std::string& database_path);

// Before each store call: why the -shm file, when it exists, can no longer be written.
// One access(2) call.
std::optional<std::string> shared_memory_write_fault(const std::string& shm_path);

}  // namespace vesk_core::store
