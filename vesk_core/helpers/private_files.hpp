#pragma once
// Files and folders that hold secrets (the store, the generated key) are created for
// their owner alone, whatever the process's umask: a folder 0700, a file 0600. What
// exists already keeps the mode its owner gave it.
#include <string>

namespace vesk_core::helpers {

// Creates the missing parents as usual and the folder itself with mode 0700. Throws
// std::runtime_error naming the folder when it cannot be made. Whether this call made the
// folder (false when it was there, or another process made it first).
bool ensure_private_directory(const std::string& path);

// Creates the file empty with mode 0600 when it does not exist. Throws std::runtime_error
// naming the file when it cannot be made.
void ensure_private_file(const std::string& path);

}  // namespace vesk_core::helpers
