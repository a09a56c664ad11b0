# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds for arm64 with Debian's cross compiler against the arm64 packages installed as a
# second architecture (multiarch): headers in /usr/include, libraries and CMake packages in
# /usr/lib/aarch64-linux-gnu. Qt's arm64 packages name the host's moc and rcc
# (qt6-base-dev-tools, amd64). The tests run through qemu-aarch64, which finds the arm64 loader
# and libraries where libc6:arm64 put them.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# pkgconf:arm64's wrapper reads the arm64 .pc files, never the host's.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

find_program(HALDRIX_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HALDRIX_QEMU_AARCH64})
