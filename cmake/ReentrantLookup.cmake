# SPDX-License-Identifier: MIT
# Decides whether the library queries through getservbyname_r (the glibc,
# musl and BSD six-argument form) or serialises getservbyname; sets
# KRB5_USE_GETSERVBYNAME_R to 1 or 0.
string(TOUPPER "${KRB5_REENTRANT_LOOKUP}" _krb5_mode)
if(NOT _krb5_mode MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR
    "KRB5_REENTRANT_LOOKUP must be AUTO, ON or OFF, not '${KRB5_REENTRANT_LOOKUP}'")
endif()

set(KRB5_USE_GETSERVBYNAME_R 0)
if(NOT _krb5_mode STREQUAL "OFF")
  set(_krb5_wanted "int getservbyname_r(const char *, const char *, struct servent *, char *, size_t, struct servent **)")
  if(NOT DEFINED KRB5_HAVE_GETSERVBYNAME_R)
    # C headers only, as in the library, and compiled as the library is.
    set(_krb5_source ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/krb5_getservbyname_r.cpp)
    file(WRITE ${_krb5_source} "#include <netdb.h>
#include <stddef.h>
int main()
{
    int (*query)(const char *, const char *, servent *, char *, size_t, servent **) =
        getservbyname_r;
    return query != nullptr ? 0 : 1;
}
")
    try_compile(_krb5_found ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/krb5_getservbyname_r
      ${_krb5_source} CXX_STANDARD 17 OUTPUT_VARIABLE _krb5_output)
    set(KRB5_HAVE_GETSERVBYNAME_R ${_krb5_found} CACHE INTERNAL "")
    if(NOT _krb5_found)
      # The compiler's own words say why: no declaration, another signature, ...
      string(REGEX MATCHALL "[^\n]*error[^\n]*" _krb5_errors "${_krb5_output}")
      list(JOIN _krb5_errors "\n  " _krb5_errors)
      set(KRB5_GETSERVBYNAME_R_ERROR "${_krb5_errors}" CACHE INTERNAL "")
      message(STATUS "No usable getservbyname_r:\n  ${_krb5_errors}")
    endif()
  endif()
  if(KRB5_HAVE_GETSERVBYNAME_R)
    set(KRB5_USE_GETSERVBYNAME_R 1)
  elseif(_krb5_mode STREQUAL "ON")
    message(FATAL_ERROR "KRB5_REENTRANT_LOOKUP=ON needs ${_krb5_wanted} "
      "from <netdb.h>; the test program failed with:\n  ${KRB5_GETSERVBYNAME_R_ERROR}")
  endif()
endif()

if(KRB5_USE_GETSERVBYNAME_R)
  message(STATUS "Service lookup: getservbyname_r")
else()
  message(STATUS "Service lookup: getservbyname under the library's lock")
endif()
