# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# musl on x86_64 with Debian's musl-tools. musl comes without a C++ standard
# library, so C++ is compiled against musl's C headers alone (enough for the
# library, which needs no C++ runtime) and nothing C++ is linked: the
# library and the programs are linked by musl-gcc. The C++ test suites and
# examples are left out by the configure check for a C++ standard library.
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE _krb5_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_CXX_FLAGS_INIT
  "-nostdinc -isystem /usr/include/x86_64-linux-musl -isystem ${_krb5_gcc_include}")
# C++ objects are linked by musl-gcc as well, against musl alone.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${CMAKE_C_COMPILER} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
