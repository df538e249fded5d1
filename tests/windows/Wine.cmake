# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# How the tests run Windows programs. Built on another system, they run
# under wine (wine.sh) in a prefix of this build's own, one at a time: every
# test that runs one takes the resource lock KRB5_WINE_LOCK. Sets
# KRB5_WINDOWS_RUNS to whether the tests can run the programs at all.
set(KRB5_WINE_LOCK krb5_wine_prefix)
set(KRB5_WINDOWS_RUNS ON)
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KRB5_WINE wine)
find_program(KRB5_WINESERVER wineserver)
find_program(KRB5_FLOCK flock)
if(NOT (KRB5_WINE AND KRB5_WINESERVER AND KRB5_FLOCK))
  krb5_left_out("the tests that run Windows programs" "need wine, wineserver and flock")
  set(KRB5_WINDOWS_RUNS OFF)
  return()
endif()
# Where the DLL is built, for the programs' DLL search path.
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(_krb5_dll_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
  get_target_property(_krb5_dll_dir krb5 BINARY_DIR)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
  sh ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${PROJECT_BINARY_DIR}/wine ${_krb5_dll_dir})
