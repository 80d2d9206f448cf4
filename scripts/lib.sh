# Shared by the scripts: install what is missing and build a tree.
# shellcheck shell=bash
set -euo pipefail

VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

vesk_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of a list (one per line, # comments) that are not installed yet.
vesk_install_package_list() {
  local missing=()
  while read -r pkg; do
    [ -z "$pkg" ] && continue
    case "$pkg" in \#*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$1"
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    vesk_wait_for_package_locks
    vesk_sudo apt-get "${VESK_APT_LOCK_WAIT[@]}" update -qq
    vesk_sudo env DEBIAN_FRONTEND=noninteractive apt-get "${VESK_APT_LOCK_WAIT[@]}" install -y -qq "${missing[@]}" >&2
  fi
}

# Installs the Debian packages of scripts/packages.txt that are not installed yet, and Node.js.
vesk_install_packages() {
  vesk_install_package_list "$VESK_ROOT/scripts/packages.txt"
  if ! command -v node >/dev/null 2>&1; then
    echo "Node.js is needed for the MCP client tests; installing Debian's nodejs and npm" >&2
    vesk_wait_for_package_locks
    vesk_sudo env DEBIAN_FRONTEND=noninteractive apt-get "${VESK_APT_LOCK_WAIT[@]}" install -y -qq nodejs npm >&2
  fi
}

# A fresh machine often installs or updates packages on its own in its first minutes; apt
# then waits for the locks (up to 5 minutes) instead of failing at once.
VESK_APT_LOCK_SECONDS=300
VESK_APT_LOCK_WAIT=(-o "DPkg::Lock::Timeout=$VESK_APT_LOCK_SECONDS")
VESK_APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)

# vesk_lock_held FILE: true while a process holds a POSIX lock on FILE (as dpkg and apt
# lock theirs), read from /proc/locks, so it needs no privileges.
vesk_lock_held() {
  local inode
  inode="$(stat -c '%i' "$1" 2>/dev/null)" || return 1
  grep -q ":$inode " /proc/locks 2>/dev/null
}

# Says so while another package install holds apt's or dpkg's lock, and waits for it;
# apt's own DPkg::Lock::Timeout covers what starts in between.
vesk_wait_for_package_locks() {
  local lock waited=0 said=
  while [ "$waited" -lt "$VESK_APT_LOCK_SECONDS" ]; do
    local held=
    for lock in "${VESK_APT_LOCKS[@]}"; do
      if vesk_lock_held "$lock"; then held="$lock"; break; fi
    done
    [ -z "$held" ] && return 0
    if [ -z "$said" ]; then
      echo "Another package install holds $held; waiting for it (up to $((VESK_APT_LOCK_SECONDS / 60)) minutes)" >&2
      said=1
    fi
    sleep 2
    waited=$((waited + 2))
  done
  echo "The package lock is still held after $((VESK_APT_LOCK_SECONDS / 60)) minutes; trying anyway" >&2
}

# The sanitizer build scripts/test runs and scripts/build-cost measures. It builds the
# benchmarks too (ctest runs none of them): on the libraries the tests already build, only
# their own sources are added, and none can stop linking unnoticed.
VESK_TEST_CMAKE_OPTIONS=(-DVESK_SANITIZE=ON -DVESK_WERROR=ON -DVESK_BUILD_BENCH=ON -DVESK_SHARED_LIBS=ON)

# vesk_warn_low_disk DIR GB: says so before a long build when the disk holding DIR has less
# than GB gigabytes free (the test tree takes about 3), instead of leaving it to the linker.
vesk_warn_low_disk() {
  local dir="$1" need_gb="$2" probe="$1" free_kb
  while [ ! -d "$probe" ]; do probe="$(dirname "$probe")"; done
  free_kb="$(df -Pk "$probe" 2>/dev/null | awk 'NR == 2 { print $4 }')" || return 0
  [ -n "$free_kb" ] || return 0
  if [ "$free_kb" -lt $((need_gb * 1024 * 1024)) ]; then
    echo "warning: $((free_kb / 1024)) MB free for $dir; this build needs about $need_gb GB" >&2
  fi
  return 0
}

# vesk_build DIR BUILD_TYPE [cmake options...]
# VESK_BUILD_JOBS caps the parallel compile jobs (default: one per core); a job of the
# sanitizer build holds up to about 1.5 GB, its heaviest step 3 GB (docs/BUILD.md, "Memory").
vesk_build() {
  local dir="$1" type="$2"
  shift 2
  cmake -S "$VESK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >&2
  cmake --build "$dir" --parallel "${VESK_BUILD_JOBS:-$(nproc)}" >&2
}
