# Decides whether the library queries through getservbyname_r (glibc/BSD
# six-argument form) or serialises getservbyname; sets
# KRB5_USE_GETSERVBYNAME_R to 1 or 0.
include(CheckCXXSourceCompiles)

string(TOUPPER "${KRB5_REENTRANT_LOOKUP}" _krb5_mode)
if(NOT _krb5_mode MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR
    "KRB5_REENTRANT_LOOKUP must be AUTO, ON or OFF, not '${KRB5_REENTRANT_LOOKUP}'")
endif()

set(KRB5_USE_GETSERVBYNAME_R 0)
if(NOT _krb5_mode STREQUAL "OFF")
  check_cxx_source_compiles([[
#include <netdb.h>
#include <cstddef>
int main()
{
    int (*query)(const char *, const char *, servent *, char *, std::size_t,
                 servent **) = getservbyname_r;
    return query != nullptr ? 0 : 1;
}
]] KRB5_HAVE_GETSERVBYNAME_R)
  if(KRB5_HAVE_GETSERVBYNAME_R)
    set(KRB5_USE_GETSERVBYNAME_R 1)
  elseif(_krb5_mode STREQUAL "ON")
    message(FATAL_ERROR
      "KRB5_REENTRANT_LOOKUP=ON, but the C library has no six-argument getservbyname_r")
  endif()
endif()

if(KRB5_USE_GETSERVBYNAME_R)
  message(STATUS "Service lookup: getservbyname_r")
else()
  message(STATUS "Service lookup: getservbyname under the library's lock")
endif()
