# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# krb5_version(TEXT VAR WHERE): sets VAR to the X.Y.Z that TEXT, the contents
# of include/krb5/krb5-version.h, defines; WHERE names that text in an error.
function(krb5_version text var where)
  set(_version)
  foreach(_part IN ITEMS MAJOR MINOR PATCH)
    if(NOT text MATCHES "#define KRB5_VERSION_${_part} +([0-9]+)")
      message(FATAL_ERROR "${where} has no KRB5_VERSION_${_part}")
    endif()
    list(APPEND _version ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN _version . _version)
  set(${var} ${_version} PARENT_SCOPE)
endfunction()
