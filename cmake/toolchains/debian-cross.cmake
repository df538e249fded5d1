# SPDX-License-Identifier: MIT
# Cross builds with Debian's cross compilers: a target's toolchain file sets
# KRB5_TARGET (the GNU triple), KRB5_PROCESSOR and KRB5_QEMU, then includes
# this. Programs built for the target, tests included, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KRB5_PROCESSOR})

set(CMAKE_C_COMPILER ${KRB5_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${KRB5_TARGET}-g++)

# Debian's cross compilers find their headers and libraries here by
# themselves; CMake's own searches must stay inside it too.
set(CMAKE_FIND_ROOT_PATH /usr/${KRB5_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${KRB5_QEMU} -L /usr/${KRB5_TARGET})
