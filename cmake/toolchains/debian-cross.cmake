# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Cross builds with Debian's cross compilers: a target's toolchain file sets
# KRB5_TARGET (the GNU triple), KRB5_PROCESSOR and how the target's programs
# run, then includes this. Programs built for the target, tests included, run
# under the qemu-user emulator KRB5_QEMU; a target that the host's processor
# runs itself (32-bit x86 on x86_64) names instead, in KRB5_LOADER, the
# dynamic loader of Debian's sysroot for it, which then starts each program
# natively with the sysroot's libraries: the host needs no C library of the
# target's own, and gets no qemu-user quirks. KRB5_COMPILER=clang builds with
# clang for the triple, against the same sysroot, instead of the cross g++.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KRB5_PROCESSOR})

if(KRB5_COMPILER STREQUAL "clang")
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${KRB5_TARGET})
  set(CMAKE_CXX_COMPILER_TARGET ${KRB5_TARGET})
  # Debian's g++ for 32-bit PowerPC makes secure PLTs by default; clang makes
  # the old ones, which leave a segment writable and executable.
  if(KRB5_PROCESSOR STREQUAL "powerpc")
    set(CMAKE_C_FLAGS_INIT -msecure-plt)
    set(CMAKE_CXX_FLAGS_INIT -msecure-plt)
  endif()
else()
  set(CMAKE_C_COMPILER ${KRB5_TARGET}-gcc)
  set(CMAKE_CXX_COMPILER ${KRB5_TARGET}-g++)
endif()

# Debian's cross compilers find their headers and libraries here by
# themselves; CMake's own searches must stay inside it too.
set(CMAKE_FIND_ROOT_PATH /usr/${KRB5_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(KRB5_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/${KRB5_TARGET}/lib/${KRB5_LOADER} --library-path /usr/${KRB5_TARGET}/lib)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KRB5_QEMU} -L /usr/${KRB5_TARGET})
endif()
