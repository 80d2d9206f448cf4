# Every dependency comes from Debian's packages (see scripts/packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# Boost.Asio (header-only) carries the inbound HTTP engine, vesk_core/http/event_server.cpp.
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(MYSQLCLIENT REQUIRED IMPORTED_TARGET mysqlclient)
# The Docs Markdown import reads and writes DOCX packages (ZIP of XML parts).
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)

# SOCI 4.0 ships no CMake package on Debian: declare its libraries by hand.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core sqlite3 postgresql mysql)
  find_library(SOCI_${part}_LIBRARY NAMES soci_${part} REQUIRED)
  add_library(soci::${part} UNKNOWN IMPORTED)
  set_target_properties(soci::${part} PROPERTIES
    IMPORTED_LOCATION "${SOCI_${part}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SOCI_INCLUDE_DIR}")
endforeach()
set_property(TARGET soci::sqlite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core SQLite::SQLite3)
set_property(TARGET soci::postgresql APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core PostgreSQL::PostgreSQL)
set_property(TARGET soci::mysql APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core PkgConfig::MYSQLCLIENT)
set_property(TARGET soci::postgresql APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${PostgreSQL_INCLUDE_DIRS}")
set_property(TARGET soci::mysql APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${MYSQLCLIENT_INCLUDE_DIRS}")

if(VESK_BUILD_TESTS OR VESK_BUILD_BENCH)  # the benchmarks link the tests' fakes
  find_package(GTest REQUIRED)
endif()
if(VESK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The servers' allocator (docs/ARCHITECTURE.md, "Serving"): jemalloc, whose per-thread caches
# take no shared lock on the ordinary call; linked by the programs that serve (the vesk
# command, the benchmarks), never by the sanitizer and fuzzing builds, which bring their own
# malloc, nor by the tests, which read glibc's heap figures.
add_library(vesk_allocator INTERFACE)
if(NOT VESK_SANITIZE AND NOT VESK_FUZZ)
  find_library(VESK_JEMALLOC_LIBRARY NAMES jemalloc libjemalloc.so.2)
  if(NOT VESK_JEMALLOC_LIBRARY)
    message(FATAL_ERROR "jemalloc not found: install libjemalloc2 (scripts/packages.txt)")
  endif()
  target_link_libraries(vesk_allocator INTERFACE "${VESK_JEMALLOC_LIBRARY}")
endif()
