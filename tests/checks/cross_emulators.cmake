# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cmake -DSOURCE_DIR=DIR -DLIMIT=N -P cross_emulators.cmake: every cross
# preset's emulator, as cmake/toolchains/debian-cross.cmake maps its triple,
# runs the target's own C library from its sysroot (glibc's libc.so.6 is a
# program that prints its version): a triple mapped to no emulator stops the
# preset's configure, and one mapped to another processor's (qemu-mips for
# little-endian MIPS, say) runs none of its tests. A target whose sysroot is
# not installed here is named, not checked. The runs share N seconds, the
# test's time limit.
# With -DKRB5_TARGET=TRIPLE it prints that triple's emulator alone.
cmake_minimum_required(VERSION 3.20)
if(DEFINED KRB5_TARGET)
  include(${SOURCE_DIR}/cmake/toolchains/debian-cross.cmake)
  message("${CMAKE_CROSSCOMPILING_EMULATOR}")
  return()
endif()

file(READ ${SOURCE_DIR}/CMakePresets.json _presets)
string(JSON _count LENGTH "${_presets}" configurePresets)
math(EXPR _last "${_count} - 1")
set(_triples)
foreach(_i RANGE ${_last})
  string(JSON _triple ERROR_VARIABLE _none GET "${_presets}" configurePresets ${_i}
    cacheVariables KRB5_TARGET)
  if(NOT _none AND NOT _triple IN_LIST _triples)
    list(APPEND _triples ${_triple})
  endif()
endforeach()
if(NOT _triples)
  message(FATAL_ERROR "CMakePresets.json has no preset with a KRB5_TARGET")
endif()

list(LENGTH _triples _n)
math(EXPR _seconds "${LIMIT} / (${_n} + 1)")
set(_wrong)
set(_checked)
set(_unchecked)
foreach(_triple IN LISTS _triples)
  file(GLOB _libc /usr/${_triple}/lib/libc.so.6*)
  if(NOT _libc)
    list(APPEND _unchecked ${_triple})
    continue()
  endif()
  list(GET _libc 0 _libc)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DKRB5_TARGET=${_triple}
    -P ${CMAKE_CURRENT_LIST_FILE} RESULT_VARIABLE _failed OUTPUT_VARIABLE _out ERROR_VARIABLE _emulator
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(_failed)
    list(APPEND _wrong "${_triple}: the toolchain file stops: ${_emulator}")
    continue()
  endif()
  execute_process(COMMAND ${_emulator} ${_libc} TIMEOUT ${_seconds} RESULT_VARIABLE _failed
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_failed OR NOT _out MATCHES "^GNU C Library")
    string(REPLACE ";" " " _emulator "${_emulator}")
    list(APPEND _wrong "${_triple}: ${_emulator} ${_libc} gave ${_failed}: ${_err}${_out}")
  else()
    list(APPEND _checked ${_triple})
  endif()
endforeach()
if(_unchecked)
  list(JOIN _unchecked ", " _unchecked)
  message("cross_emulators: not checked, no sysroot installed: ${_unchecked}")
endif()
if(_wrong)
  list(JOIN _wrong "\n  " _wrong)
  message(FATAL_ERROR "cross_emulators: a wrong emulator for\n  ${_wrong}")
endif()
list(LENGTH _checked _n)
list(JOIN _checked ", " _checked)
message("cross_emulators: ${_n} targets' C libraries run under their emulators: ${_checked}")
