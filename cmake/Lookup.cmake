# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Picks the form of the C library's services query that the library is built
# on (KRB5_LOOKUP), one source each in lib/krb5/lookup_<form>.h. Sets
# KRB5_LOOKUP_FORM (the form's name) and KRB5_LOOKUP_LIBRARIES (what the form
# links besides the C library).
set(_krb5_forms r6 r5 r4_int r4_entry winsock locked)
set(KRB5_LOOKUP AUTO CACHE STRING
  "Form of the services query: AUTO (the first that configure finds) or one of: ${_krb5_forms}")
set_property(CACHE KRB5_LOOKUP PROPERTY STRINGS AUTO ${_krb5_forms})
option(KRB5_LOOKUP_STANDIN
  "For tests only: build KRB5_LOOKUP's code against a stand-in over this C library's six-argument getservbyname_r"
  OFF)
if(DEFINED KRB5_REENTRANT_LOOKUP)
  message(FATAL_ERROR "KRB5_REENTRANT_LOOKUP is gone: KRB5_REENTRANT_LOOKUP=OFF is now "
    "KRB5_LOOKUP=locked, and ON is KRB5_LOOKUP=r6 (see CHANGELOG.md)")
endif()
if(NOT KRB5_LOOKUP IN_LIST _krb5_forms AND NOT KRB5_LOOKUP STREQUAL "AUTO")
  message(FATAL_ERROR "KRB5_LOOKUP must be AUTO or one of ${_krb5_forms}, not '${KRB5_LOOKUP}'")
endif()

# What each form needs: the prototype it calls, and a program that takes the
# function's address at exactly that type, as the library's code calls it.
set(_krb5_r6_signature
  "int getservbyname_r(const char *, const char *, struct servent *, char *, size_t, struct servent **)")
set(_krb5_r6_test "int (*f)(const char *, const char *, servent *, char *, size_t, servent **) = getservbyname_r;")
set(_krb5_r5_signature
  "struct servent *getservbyname_r(const char *, const char *, struct servent *, char *, int)")
set(_krb5_r5_test "servent *(*f)(const char *, const char *, servent *, char *, int) = getservbyname_r;")
set(_krb5_r4_int_signature
  "int getservbyname_r(const char *, const char *, struct servent *, struct servent_data *) and endservent_r")
set(_krb5_r4_int_test "int (*f)(const char *, const char *, servent *, servent_data *) = getservbyname_r;
    void (*g)(servent_data *) = endservent_r;
    if (g == nullptr) return 1;")
set(_krb5_r4_entry_signature
  "struct servent *getservbyname_r(const char *, const char *, struct servent *, struct servent_data *) and endservent_r")
set(_krb5_r4_entry_test "servent *(*f)(const char *, const char *, servent *, servent_data *) = getservbyname_r;
    void (*g)(servent_data *) = endservent_r;
    if (g == nullptr) return 1;")
set(_krb5_winsock_signature "struct servent *getservbyname(const char *, const char *) from <winsock2.h>")
set(_krb5_winsock_header winsock2.h)
set(_krb5_winsock_test "servent *(*f)(const char *, const char *) = getservbyname;")
set(_krb5_winsock_libraries ws2_32)
set(_krb5_locked_signature "struct servent *getservbyname(const char *, const char *)")
set(_krb5_locked_test "servent *(*f)(const char *, const char *) = getservbyname;")
foreach(_form IN LISTS _krb5_forms)
  if(NOT DEFINED _krb5_${_form}_header)
    set(_krb5_${_form}_header netdb.h)
  endif()
endforeach()
# Solaris 10 and earlier, and illumos, keep the query in libsocket and libnsl.
set(_krb5_r5_libraries_alternative socket nsl)

# krb5_try_form(FORM): sets KRB5_HAVE_LOOKUP_<FORM> in the cache, and
# KRB5_LOOKUP_<FORM>_LIBRARIES to what it links; keeps the compiler's errors.
function(krb5_try_form form)
  if(DEFINED KRB5_HAVE_LOOKUP_${form})
    return()
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/CMakeFiles/krb5_lookup_${form})
  file(WRITE ${_dir}/check.cpp "#include <${_krb5_${form}_header}>
#include <stddef.h>
int main()
{
    ${_krb5_${form}_test}
    return f != nullptr ? 0 : 1;
}
")
  set(_errors)
  foreach(_libraries IN ITEMS "${_krb5_${form}_libraries}" "${_krb5_${form}_libraries_alternative}")
    if(_errors AND _libraries STREQUAL "")
      break()
    endif()
    # The library's own standard and compile options, so that the check
    # sees the declarations the library will see.
    try_compile(_found ${_dir}/build ${_dir}/check.cpp
      COMPILE_DEFINITIONS ${KRB5_LIBRARY_CXX_OPTIONS}
      LINK_LIBRARIES ${_libraries}
      OUTPUT_VARIABLE _output)
    if(_found)
      set(KRB5_LOOKUP_${form}_LIBRARIES "${_libraries}" CACHE INTERNAL "")
      break()
    endif()
    string(REGEX MATCHALL "[^\n]*(error|undefined reference)[^\n]*" _lines "${_output}")
    list(APPEND _errors ${_lines})
  endforeach()
  set(KRB5_HAVE_LOOKUP_${form} ${_found} CACHE INTERNAL "")
  list(JOIN _errors "\n  " _errors)
  set(KRB5_LOOKUP_${form}_ERRORS "${_errors}" CACHE INTERNAL "")
endfunction()

set(KRB5_LOOKUP_LIBRARIES)
if(KRB5_LOOKUP_STANDIN)
  if(NOT KRB5_LOOKUP MATCHES "^(r5|r4_int|r4_entry)$")
    message(FATAL_ERROR "KRB5_LOOKUP_STANDIN needs KRB5_LOOKUP=r5, r4_int or r4_entry, "
      "a form that this C library lacks, not '${KRB5_LOOKUP}'")
  endif()
  krb5_try_form(r6)
  if(NOT KRB5_HAVE_LOOKUP_r6)
    message(FATAL_ERROR "KRB5_LOOKUP_STANDIN is built over ${_krb5_r6_signature}, "
      "which this C library lacks:\n  ${KRB5_LOOKUP_r6_ERRORS}")
  endif()
  set(KRB5_LOOKUP_FORM ${KRB5_LOOKUP})
  message(STATUS "Service lookup: ${KRB5_LOOKUP_FORM}, ${_krb5_${KRB5_LOOKUP_FORM}_signature}, "
    "from a stand-in for tests over this C library's getservbyname_r")
  return()
endif()

if(KRB5_LOOKUP STREQUAL "AUTO")
  set(_krb5_candidates r6 r5 r4_entry r4_int locked)
  if(WIN32)
    set(_krb5_candidates winsock)
  endif()
else()
  set(_krb5_candidates ${KRB5_LOOKUP})
endif()
set(KRB5_LOOKUP_FORM)
foreach(_form IN LISTS _krb5_candidates)
  krb5_try_form(${_form})
  if(KRB5_HAVE_LOOKUP_${_form})
    set(KRB5_LOOKUP_FORM ${_form})
    set(KRB5_LOOKUP_LIBRARIES ${KRB5_LOOKUP_${_form}_LIBRARIES})
    break()
  elseif(NOT KRB5_LOOKUP STREQUAL "AUTO")
    message(FATAL_ERROR "KRB5_LOOKUP=${_form} needs ${_krb5_${_form}_signature} from "
      "<${_krb5_${_form}_header}>; the test program failed with:\n  ${KRB5_LOOKUP_${_form}_ERRORS}")
  endif()
endforeach()
if(NOT KRB5_LOOKUP_FORM)
  message(FATAL_ERROR "No form of the services query found; tried ${_krb5_candidates}")
endif()
set(_krb5_with)
if(KRB5_LOOKUP_LIBRARIES)
  list(JOIN KRB5_LOOKUP_LIBRARIES ", " _krb5_with)
  set(_krb5_with ", linked with ${_krb5_with}")
endif()
message(STATUS "Service lookup: ${KRB5_LOOKUP_FORM}, ${_krb5_${KRB5_LOOKUP_FORM}_signature}${_krb5_with}")
