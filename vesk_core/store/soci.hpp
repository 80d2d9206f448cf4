#pragma once
// SOCI without its optional Boost conversions: Debian's libsoci-dev is configured with
// Boost but does not pull in its headers, and we use none of those conversions. The
// configuration header is include-guarded, so undefining after reading it sticks.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>
