# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Picks the form of the C library's services query that the library is built
# on (KRB5_LOOKUP), one source each in lib/krb5/lookup_<form>.h, declared in
# cmake/forms/<form>.cmake. Sets:
#   KRB5_C_LIBRARY           glibc, musl, windows, or unknown
#   KRB5_LOOKUP_FORM         the form's name
#   KRB5_LOOKUP_LIBRARIES    what the form links besides the C library
#   KRB5_LOOKUP_CALLS        the C library's functions the built library calls
#   KRB5_LOOKUP_STANDIN_CALLS with a stand-in, the stand-in's functions that
#                            the form's code calls instead
#   KRB5_LOOKUP_CXX_OPTIONS  for get_port.cpp alone: the stand-in's header
#   KRB5_OTHER_FORM          ON for a form other than the one this C library is
#                            known to have (a stand-in, or locked on glibc): a
#                            build that changes the library's code alone
# and, for each form, the KRB5_FORM_<form>_<TRAIT> of its declaration.
include(${CMAKE_CURRENT_LIST_DIR}/Forms.cmake)

list(JOIN KRB5_FORMS ", " _krb5_forms)
set(KRB5_LOOKUP AUTO CACHE STRING
  "Form of the services query: AUTO (the C library's own; elsewhere the first that configure finds) or one of: ${_krb5_forms}")
set_property(CACHE KRB5_LOOKUP PROPERTY STRINGS AUTO ${KRB5_FORMS})
option(KRB5_LOOKUP_STANDIN
  "For tests only: build KRB5_LOOKUP's code against a stand-in over this C library's six-argument getservbyname_r"
  OFF)
if(DEFINED KRB5_REENTRANT_LOOKUP)
  message(FATAL_ERROR "KRB5_REENTRANT_LOOKUP is gone: KRB5_REENTRANT_LOOKUP=OFF is now "
    "KRB5_LOOKUP=locked, and ON is KRB5_LOOKUP=r6 (see CHANGELOG.md)")
endif()
if(NOT KRB5_LOOKUP IN_LIST KRB5_FORMS AND NOT KRB5_LOOKUP STREQUAL "AUTO")
  message(FATAL_ERROR "KRB5_LOOKUP is '${KRB5_LOOKUP}', not AUTO or one of the forms: ${_krb5_forms}")
endif()
# The stand-ins (tests/standin/standin.cpp) call this form of the real query.
set(_krb5_standin_base r6)

# What the library's code compiles with, for the probes: the standard
# (CMAKE_CXX_STANDARD, which try_compile honours), CMAKE_CXX_FLAGS and the
# build type's, the directory's and the library's options, definitions and
# include directories, position-independent code and hidden visibility.
# Warnings are left out: they change no declaration, and as errors they
# would fail a probe over its own style.
add_library(krb5_probe_settings INTERFACE IMPORTED)
get_directory_property(_krb5_dir_options COMPILE_OPTIONS)
get_directory_property(_krb5_dir_definitions COMPILE_DEFINITIONS)
get_directory_property(_krb5_dir_includes INCLUDE_DIRECTORIES)
set_target_properties(krb5_probe_settings PROPERTIES
  INTERFACE_COMPILE_OPTIONS "${_krb5_dir_options};${KRB5_LIBRARY_CXX_OPTIONS}"
  INTERFACE_COMPILE_DEFINITIONS "${_krb5_dir_definitions}"
  INTERFACE_INCLUDE_DIRECTORIES "${_krb5_dir_includes};${PROJECT_SOURCE_DIR}/include"
  INTERFACE_POSITION_INDEPENDENT_CODE ON
  IMPORTED_NO_SYSTEM ON)

# krb5_probe(OUT ERRORS SOURCE [LINK [LIBRARIES libraries...]] [OPTIONS options...]):
# OUT is whether SOURCE compiles as the library's code does and, with LINK,
# also links as a program, with those libraries; ERRORS gets the compiler's
# and the linker's error lines.
function(krb5_probe out errors source)
  cmake_parse_arguments(_p "LINK" "" "LIBRARIES;OPTIONS" ${ARGN})
  if(CMAKE_BUILD_TYPE)
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  endif()
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  # Appended: a toolchain file's own (a cross target's triple) must reach
  # the probe too.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_CXX_VISIBILITY_PRESET CMAKE_VISIBILITY_INLINES_HIDDEN)
  get_filename_component(_dir ${source} DIRECTORY)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(_kind compile)
  if(_p_LINK)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
    set(_kind link)
  endif()
  try_compile(_ok ${_dir}/${_kind} ${source}
    COMPILE_DEFINITIONS ${_p_OPTIONS}
    LINK_LIBRARIES krb5_probe_settings ${_p_LIBRARIES}
    OUTPUT_VARIABLE _output)
  string(REGEX MATCHALL "[^\n]*(error|undefined reference)[^\n]*" _lines "${_output}")
  set(${out} ${_ok} PARENT_SCOPE)
  set(${errors} "${_lines}" PARENT_SCOPE)
endfunction()

# The C library, which settles the form where it is known (KNOWN_FORM_OF).
# glibc says so in __GLIBC__; musl names itself in no macro, but its
# toolchains do: Debian's musl-gcc wrapper, or a compiler whose target is
# *-musl (a cross compiler, or the native one on a musl system).
function(krb5_c_library out)
  if(WIN32)
    set(${out} windows PARENT_SCOPE)
    return()
  endif()
  set(_source ${CMAKE_BINARY_DIR}/CMakeFiles/krb5_c_library/glibc.cpp)
  file(WRITE ${_source} "#include <stdlib.h>\n#ifndef __GLIBC__\n#error not glibc\n#endif\n")
  krb5_probe(_glibc _errors ${_source})
  if(_glibc)
    set(${out} glibc PARENT_SCOPE)
    return()
  endif()
  set(_names)
  foreach(_compiler IN ITEMS "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}")
    get_filename_component(_name "${_compiler}" NAME)
    list(APPEND _names ${_name})
  endforeach()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1} -dumpmachine
      OUTPUT_VARIABLE _machine OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND _names "${_machine}" "${CMAKE_CXX_COMPILER_TARGET}")
  endif()
  set(${out} unknown PARENT_SCOPE)
  if(_names MATCHES "musl")
    set(${out} musl PARENT_SCOPE)
  endif()
endfunction()

# krb5_try_form(FORM [STANDIN header]): sets KRB5_HAVE_LOOKUP_<FORM> in the
# cache, and KRB5_LOOKUP_<FORM>_LIBRARIES to what it links; keeps the
# compiler's errors in KRB5_LOOKUP_<FORM>_ERRORS. On a stand-in, which is
# inside the library, only compiles. The result is kept for what was
# probed: a changed declaration or stand-in is probed again.
function(krb5_try_form form)
  cmake_parse_arguments(_t "" "STANDIN" "" ${ARGN})
  set(_options)
  set(_probed "${KRB5_FORM_${form}_HEADER}\n${KRB5_FORM_${form}_PROBE}\n${KRB5_FORM_${form}_LIBRARIES}")
  if(_t_STANDIN)
    set(_options -include ${_t_STANDIN})
    file(READ ${_t_STANDIN} _standin)
    string(APPEND _probed "\n${_standin}")
  endif()
  string(SHA256 _probed "${_probed}")
  if(KRB5_LOOKUP_${form}_PROBED STREQUAL _probed)
    return()
  endif()
  set(_source ${CMAKE_BINARY_DIR}/CMakeFiles/krb5_lookup_${form}/check.cpp)
  file(WRITE ${_source} "#include <${KRB5_FORM_${form}_HEADER}>
#include <stddef.h>
int main()
{
${KRB5_FORM_${form}_PROBE}    return 0;
}
")
  krb5_probe(_found _errors ${_source} OPTIONS ${_options})
  if(_found AND NOT _t_STANDIN)
    set(_errors)
    foreach(_libraries IN LISTS KRB5_FORM_${form}_LIBRARIES)
      string(REPLACE "," ";" _libraries "${_libraries}")
      list(REMOVE_ITEM _libraries none)
      krb5_probe(_found _lines ${_source} LINK LIBRARIES ${_libraries})
      if(_found)
        set(KRB5_LOOKUP_${form}_LIBRARIES "${_libraries}" CACHE INTERNAL "")
        break()
      endif()
      list(APPEND _errors ${_lines})
    endforeach()
  endif()
  list(JOIN _errors "\n  " _errors)
  set(KRB5_HAVE_LOOKUP_${form} ${_found} CACHE INTERNAL "")
  set(KRB5_LOOKUP_${form}_ERRORS "${_errors}" CACHE INTERNAL "")
  set(KRB5_LOOKUP_${form}_PROBED ${_probed} CACHE INTERNAL "")
endfunction()

if(NOT DEFINED KRB5_C_LIBRARY)
  krb5_c_library(_krb5_c_library)
  set(KRB5_C_LIBRARY ${_krb5_c_library} CACHE INTERNAL "The C library: glibc, musl, windows or unknown")
endif()
set(_krb5_known ${KRB5_KNOWN_FORM_${KRB5_C_LIBRARY}})
if(_krb5_known)
  message(STATUS "C library: ${KRB5_C_LIBRARY}, whose form is ${_krb5_known}")
else()
  message(STATUS "C library: ${KRB5_C_LIBRARY}, whose form configure finds")
endif()

set(KRB5_LOOKUP_LIBRARIES)
set(KRB5_LOOKUP_CXX_OPTIONS)
set(KRB5_LOOKUP_STANDIN_CALLS)
if(KRB5_LOOKUP_STANDIN)
  set(_krb5_standin ${KRB5_FORM_${KRB5_LOOKUP}_STANDIN})
  if(NOT _krb5_standin)
    message(FATAL_ERROR "KRB5_LOOKUP_STANDIN needs a KRB5_LOOKUP with a stand-in, "
      "tests/standin/<form>.h; there is none for '${KRB5_LOOKUP}'")
  endif()
  krb5_try_form(${_krb5_standin_base})
  if(NOT KRB5_HAVE_LOOKUP_${_krb5_standin_base})
    message(FATAL_ERROR "KRB5_LOOKUP_STANDIN is built over ${KRB5_FORM_${_krb5_standin_base}_SIGNATURE}, "
      "which this C library lacks:\n  ${KRB5_LOOKUP_${_krb5_standin_base}_ERRORS}")
  endif()
  # The form's own probe, on the stand-in's declarations as get_port.cpp
  # sees them.
  set(_krb5_standin ${PROJECT_SOURCE_DIR}/tests/standin/${_krb5_standin})
  krb5_try_form(${KRB5_LOOKUP} STANDIN ${_krb5_standin})
  if(NOT KRB5_HAVE_LOOKUP_${KRB5_LOOKUP})
    message(FATAL_ERROR "The stand-in ${_krb5_standin} does not give "
      "${KRB5_FORM_${KRB5_LOOKUP}_SIGNATURE}:\n  ${KRB5_LOOKUP_${KRB5_LOOKUP}_ERRORS}")
  endif()
  set(KRB5_LOOKUP_CXX_OPTIONS -include ${_krb5_standin})
  set(KRB5_LOOKUP_FORM ${KRB5_LOOKUP})
  set(KRB5_LOOKUP_CALLS ${KRB5_FORM_${_krb5_standin_base}_FUNCTIONS})
  set(KRB5_LOOKUP_STANDIN_CALLS ${KRB5_FORM_${KRB5_LOOKUP}_STANDIN_CALLS})
  set(KRB5_OTHER_FORM ON)
  message(STATUS "Service lookup: ${KRB5_LOOKUP_FORM}, ${KRB5_FORM_${KRB5_LOOKUP_FORM}_SIGNATURE}, "
    "from a stand-in for tests over this C library's getservbyname_r")
  return()
endif()

# The C library's own form where it is known; elsewhere every form that AUTO
# tries, the LAST ones only after all others.
set(_krb5_candidates ${KRB5_LOOKUP})
if(KRB5_LOOKUP STREQUAL "AUTO" AND _krb5_known)
  set(_krb5_candidates ${_krb5_known})
elseif(KRB5_LOOKUP STREQUAL "AUTO")
  set(_krb5_candidates)
  foreach(_auto IN ITEMS YES LAST)
    foreach(_form IN LISTS KRB5_FORMS)
      if(KRB5_FORM_${_form}_AUTO STREQUAL _auto)
        list(APPEND _krb5_candidates ${_form})
      endif()
    endforeach()
  endforeach()
endif()
set(KRB5_LOOKUP_FORM)
foreach(_form IN LISTS _krb5_candidates)
  krb5_try_form(${_form})
  if(KRB5_HAVE_LOOKUP_${_form})
    set(KRB5_LOOKUP_FORM ${_form})
    set(KRB5_LOOKUP_LIBRARIES ${KRB5_LOOKUP_${_form}_LIBRARIES})
    break()
  elseif(NOT KRB5_LOOKUP STREQUAL "AUTO")
    message(FATAL_ERROR "KRB5_LOOKUP=${_form} needs ${KRB5_FORM_${_form}_SIGNATURE} from "
      "<${KRB5_FORM_${_form}_HEADER}>; the test program failed with:\n  ${KRB5_LOOKUP_${_form}_ERRORS}")
  elseif(_krb5_known)
    # Another form would build, and answer differently from what this C
    # library is known to give: stop rather than surprise.
    message(FATAL_ERROR "KRB5_LOOKUP=AUTO: the form of ${KRB5_C_LIBRARY} is ${_form}, "
      "${KRB5_FORM_${_form}_SIGNATURE} from <${KRB5_FORM_${_form}_HEADER}>, and its test program "
      "failed with:\n  ${KRB5_LOOKUP_${_form}_ERRORS}\n"
      "Fix what hides the query, or set KRB5_LOOKUP to another form on purpose.")
  endif()
endforeach()
if(NOT KRB5_LOOKUP_FORM)
  set(_krb5_errors)
  foreach(_form IN LISTS _krb5_candidates)
    string(APPEND _krb5_errors "\n${_form}:\n  ${KRB5_LOOKUP_${_form}_ERRORS}")
  endforeach()
  message(FATAL_ERROR "No form of the services query found; the test programs failed with:${_krb5_errors}")
endif()
set(KRB5_LOOKUP_CALLS ${KRB5_FORM_${KRB5_LOOKUP_FORM}_FUNCTIONS})
set(KRB5_OTHER_FORM OFF)
if(_krb5_known AND NOT KRB5_LOOKUP_FORM STREQUAL _krb5_known)
  set(KRB5_OTHER_FORM ON)
endif()
set(_krb5_with)
if(KRB5_LOOKUP_LIBRARIES)
  list(JOIN KRB5_LOOKUP_LIBRARIES ", " _krb5_with)
  set(_krb5_with ", linked with ${_krb5_with}")
endif()
message(STATUS "Service lookup: ${KRB5_LOOKUP_FORM}, ${KRB5_FORM_${KRB5_LOOKUP_FORM}_SIGNATURE} "
  "from <${KRB5_FORM_${KRB5_LOOKUP_FORM}_HEADER}>${_krb5_with}")
