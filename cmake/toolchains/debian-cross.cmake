# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Cross builds with Debian's cross compilers, for the GNU triple KRB5_TARGET
# (a cache variable: -DKRB5_TARGET=powerpc-linux-gnu). Programs built for
# the target, tests included, run under its qemu-user emulator; 32-bit x86,
# which the host's processor runs itself, runs instead through the dynamic
# loader of Debian's sysroot for it, natively with the sysroot's libraries
# (qemu-i386 hangs on pthread_create): the host needs no C library of the
# target's own, and gets no qemu-user quirks. KRB5_COMPILER=clang builds
# with clang for the triple, against the same sysroot, instead of the cross
# g++.
if(NOT KRB5_TARGET)
  message(FATAL_ERROR "cmake/toolchains/debian-cross.cmake needs KRB5_TARGET, the target's GNU triple")
endif()
# try_compile reads this file again, and needs them there too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KRB5_TARGET KRB5_COMPILER)

# The processor as CMake names it, and qemu's name for it.
string(REGEX REPLACE "-.*" "" _krb5_processor ${KRB5_TARGET})
string(REGEX REPLACE "^powerpc64" "ppc64" _krb5_processor ${_krb5_processor})
string(REGEX REPLACE "^powerpc$" "ppc" _krb5_qemu ${_krb5_processor})
string(REGEX REPLACE "^mipsisa32r6el$" "mipsel" _krb5_qemu ${_krb5_qemu})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_krb5_processor})

if(KRB5_COMPILER STREQUAL "clang")
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${KRB5_TARGET})
  set(CMAKE_CXX_COMPILER_TARGET ${KRB5_TARGET})
  # Debian's g++ for 32-bit PowerPC makes secure PLTs by default; clang makes
  # the old ones, which leave a segment writable and executable.
  if(_krb5_processor STREQUAL "powerpc")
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

# The emulator is found here, or configure stops naming the package that
# brings it: found later, a missing one shows only inside GoogleTest's
# discovery error.
if(_krb5_processor STREQUAL "i686")
  set(_krb5_emulator_name /usr/${KRB5_TARGET}/lib/ld-linux.so.2)
  if(EXISTS ${_krb5_emulator_name})
    set(KRB5_EMULATOR ${_krb5_emulator_name})
  endif()
  set(_krb5_emulator_args --library-path /usr/${KRB5_TARGET}/lib)
  set(_krb5_emulator_package "the sysroot's loader (libc6-i386-cross, which g++-${KRB5_TARGET} brings)")
else()
  set(_krb5_emulator_name qemu-${_krb5_qemu})
  find_program(KRB5_EMULATOR qemu-${_krb5_qemu})
  set(_krb5_emulator_args -L /usr/${KRB5_TARGET})
  set(_krb5_emulator_package "qemu-user, or map ${_krb5_processor} to qemu's name for it at the top of cmake/toolchains/debian-cross.cmake")
endif()
if(NOT KRB5_EMULATOR)
  message(FATAL_ERROR "${KRB5_TARGET}'s emulator ${_krb5_emulator_name} not found: install ${_krb5_emulator_package}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KRB5_EMULATOR} ${_krb5_emulator_args})
