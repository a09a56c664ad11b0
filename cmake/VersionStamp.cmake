# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the version record's release and build numbers for the build that runs it:
#   cmake -DOUTPUT=<header> -P VersionStamp.cmake
# release = days since 2000-01-01, build = seconds since midnight / 2, both in UTC. The time is
# SOURCE_DATE_EPOCH when it is set, for reproducible builds. The header is rewritten only when
# the numbers change, so that nothing is rebuilt within the same two seconds.
string(TIMESTAMP now "%s" UTC)
if(now LESS 946684800)
    set(now 946684800)
endif()
math(EXPR release "(${now} - 946684800) / 86400")
math(EXPR build "(${now} % 86400) / 2")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(reproducible 1)
else()
    set(reproducible 0)
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "#pragma once

// Written by every build: the time of the build for the version record.
#define HALDRIX_VERSION_RELEASE ${release}
#define HALDRIX_VERSION_BUILD ${build}
// 1 when SOURCE_DATE_EPOCH gave the time rather than the clock.
#define HALDRIX_VERSION_REPRODUCIBLE ${reproducible}
")
