# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit Windows with Debian's mingw-w64 cross compilers. The -posix ones:
# the default (win32 thread model) ones lack the std::mutex and std::thread
# that GoogleTest and the Windows suite need. The tests run under wine (see
# tests/windows/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KRB5_TARGET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KRB5_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRB5_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KRB5_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KRB5_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime goes into each binary, so that the DLL and the
# programs need no DLL of GCC's (libgcc_s, libstdc++, libwinpthread), only
# the system's: the DLL is linked with libgcc's archive, and programs (the
# test suites link libstdc++ and winpthread) statically.
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static-libgcc)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static-libgcc)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
