# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cmake -P version.cmake: cmake/Version.cmake reads each part of the version
# header whole, however many digits it has.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Version.cmake)
foreach(_case IN ITEMS 0.12.3 12.0.100 0.3.0)
  string(REPLACE "." ";" _parts ${_case})
  list(GET _parts 0 _major)
  list(GET _parts 1 _minor)
  list(GET _parts 2 _patch)
  krb5_version("#define KRB5_VERSION_MAJOR ${_major}\n#define KRB5_VERSION_MINOR ${_minor}\n#define KRB5_VERSION_PATCH ${_patch}\n"
    _read "the header of ${_case}")
  if(NOT _read STREQUAL _case)
    message(FATAL_ERROR "the header of ${_case} reads as ${_read}")
  endif()
  message(STATUS "${_case}: read whole")
endforeach()
