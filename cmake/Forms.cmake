# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# The forms of the C library's services query. A form is its code,
# lib/krb5/lookup_<form>.h, and its declaration, cmake/forms/<form>.cmake:
# one krb5_form() call giving each trait once:
#   CALLS         the prototype of each C library function that the code
#                 calls for the query, at the type it calls it: configure
#                 probes these, and the shape check expects these calls
#   HEADER        the header that declares them
#   LIBRARIES     what to link, tried in turn: comma-separated, or none
#   FILLS_BUFFER  YES or NO: the query fills a buffer of the library's,
#                 grown when too small (the code includes buffer_retry.h)
#   LOCKED        YES or NO: the library holds its lock around the query
#   PRESET        the configure preset that builds and tests it
#   KNOWN_FORM_OF the C libraries (glibc, musl, windows) whose form it is,
#                 which AUTO takes there and no other, or none
#   AUTO          YES, LAST or NO: whether AUTO tries it on another C
#                 library; LAST only after every YES
# Its stand-in, if the suites run it here, is tests/standin/<form>.h.
# Sets KRB5_FORMS, KRB5_FORM_<form>_<TRAIT>, KRB5_FORM_<form>_FUNCTIONS (the
# names in CALLS), _SIGNATURE (CALLS for messages), _PROBE (statements
# taking their addresses), _STANDIN
# (the stand-in's header or empty), _STANDIN_CALLS (what the stand-in
# renames CALLS to) and KRB5_KNOWN_FORM_<C library>. A declaration that
# misses a trait, or that the code or the stand-in contradicts, stops here.
#
# As a script, for what cannot include CMake:
#   cmake -P cmake/Forms.cmake presets   each form's preset, a line each
#   cmake -P cmake/Forms.cmake check     CMakePresets.json builds each form in
#     its preset, and asks for no form that is not declared
cmake_minimum_required(VERSION 3.20)
get_filename_component(_krb5_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(KRB5_C_LIBRARIES glibc musl windows)

# The code's calls of the C library's query functions, comments left out.
function(krb5_code_calls out file)
  file(READ ${file} _text)
  string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(getserv|endserv|WSA)[A-Za-z_]*[ ]*\\(" _calls "${_text}")
  list(TRANSFORM _calls REPLACE "^[^A-Za-z]*([A-Za-z_]+).*" "\\1")
  list(REMOVE_DUPLICATES _calls)
  list(SORT _calls)
  set(${out} ${_calls} PARENT_SCOPE)
endfunction()

function(krb5_form)
  set(_form ${_krb5_declaring})
  set(_where "cmake/forms/${_form}.cmake: form ${_form}")
  cmake_parse_arguments(PARSE_ARGV 0 _d "" "HEADER;FILLS_BUFFER;LOCKED;PRESET;AUTO"
    "CALLS;LIBRARIES;KNOWN_FORM_OF")
  if(_d_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${_where}: not a trait: ${_d_UNPARSED_ARGUMENTS}")
  endif()
  foreach(_trait IN ITEMS CALLS HEADER LIBRARIES FILLS_BUFFER LOCKED PRESET KNOWN_FORM_OF AUTO)
    if("${_d_${_trait}}" STREQUAL "")
      message(FATAL_ERROR "${_where} does not declare ${_trait} (cmake/Forms.cmake says what each trait is)")
    endif()
  endforeach()
  foreach(_trait IN ITEMS FILLS_BUFFER LOCKED AUTO)
    set(_values YES|NO)
    if(_trait STREQUAL "AUTO")
      set(_values YES|LAST|NO)
    endif()
    if(NOT _d_${_trait} MATCHES "^(${_values})$")
      message(FATAL_ERROR "${_where}: ${_trait} is '${_d_${_trait}}', not ${_values}")
    endif()
  endforeach()
  list(REMOVE_ITEM _d_KNOWN_FORM_OF none)
  foreach(_libc IN LISTS _d_KNOWN_FORM_OF)
    if(NOT _libc IN_LIST KRB5_C_LIBRARIES OR DEFINED KRB5_KNOWN_FORM_${_libc})
      message(FATAL_ERROR "${_where}: KNOWN_FORM_OF names '${_libc}', not one of ${KRB5_C_LIBRARIES} "
        "that no other form is of")
    endif()
    set(KRB5_KNOWN_FORM_${_libc} ${_form} PARENT_SCOPE)
  endforeach()

  # Each prototype gives a name and a pointer that the probe sets to it.
  set(_code ${_krb5_root}/lib/krb5/lookup_${_form}.h)
  if(NOT EXISTS ${_code})
    message(FATAL_ERROR "${_where}: there is no lib/krb5/lookup_${_form}.h")
  endif()
  set(_names)
  set(_probe)
  foreach(_call IN LISTS _d_CALLS)
    if(NOT _call MATCHES "^(.*[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)\\((.*)\\)$")
      message(FATAL_ERROR "${_where}: CALLS holds '${_call}', not a prototype")
    endif()
    list(APPEND _names ${CMAKE_MATCH_2})
    string(APPEND _probe "    ${CMAKE_MATCH_1}(*volatile ${CMAKE_MATCH_2}_p)(${CMAKE_MATCH_3}) = "
      "${CMAKE_MATCH_2};\n    if (${CMAKE_MATCH_2}_p == nullptr) return 1;\n")
  endforeach()
  list(SORT _names)
  krb5_code_calls(_calls ${_code})
  if(NOT _calls STREQUAL _names)
    list(JOIN _names ", " _names)
    list(JOIN _calls ", " _calls)
    message(FATAL_ERROR "${_where} declares CALLS of ${_names}, and lib/krb5/lookup_${_form}.h calls ${_calls}")
  endif()
  file(STRINGS ${_code} _retry REGEX "^#include \"buffer_retry.h\"")
  if(_retry AND _d_FILLS_BUFFER STREQUAL "NO" OR NOT _retry AND _d_FILLS_BUFFER STREQUAL "YES")
    set(_does "does not include")
    if(_retry)
      set(_does "includes")
    endif()
    message(FATAL_ERROR "${_where} declares FILLS_BUFFER ${_d_FILLS_BUFFER}, but lib/krb5/lookup_${_form}.h "
      "${_does} buffer_retry.h, the rule of the forms that fill a buffer")
  endif()

  # A stand-in renames each call to one of its own.
  set(_d_STANDIN)
  set(_d_STANDIN_CALLS)
  if(EXISTS ${_krb5_root}/tests/standin/${_form}.h)
    set(_d_STANDIN ${_form}.h)
    foreach(_name IN LISTS _names)
      file(STRINGS ${_krb5_root}/tests/standin/${_form}.h _rename REGEX "^#define ${_name} krb5_standin_")
      if(NOT _rename)
        message(FATAL_ERROR "${_where}: its stand-in tests/standin/${_form}.h does not rename ${_name} "
          "to a krb5_standin_ function")
      endif()
      string(REGEX REPLACE "^#define ${_name} ([A-Za-z0-9_]+).*" "\\1" _rename "${_rename}")
      list(APPEND _d_STANDIN_CALLS ${_rename})
    endforeach()
  endif()
  set(_d_FUNCTIONS ${_names})
  list(JOIN _d_CALLS " and " _d_SIGNATURE)
  set(_d_PROBE "${_probe}")
  foreach(_trait IN ITEMS CALLS HEADER LIBRARIES FILLS_BUFFER LOCKED PRESET AUTO FUNCTIONS PROBE
                          SIGNATURE STANDIN STANDIN_CALLS)
    set(KRB5_FORM_${_form}_${_trait} "${_d_${_trait}}" PARENT_SCOPE)
  endforeach()
endfunction()

file(GLOB _krb5_declarations RELATIVE ${CMAKE_CURRENT_LIST_DIR}/forms ${CMAKE_CURRENT_LIST_DIR}/forms/*.cmake)
list(SORT _krb5_declarations)
set(KRB5_FORMS)
foreach(_krb5_declaring IN LISTS _krb5_declarations)
  string(REGEX REPLACE "\\.cmake$" "" _krb5_declaring ${_krb5_declaring})
  if(NOT _krb5_declaring MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "cmake/forms/${_krb5_declaring}.cmake: a form's name is lower case, digits and _")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/forms/${_krb5_declaring}.cmake)
  if(NOT DEFINED KRB5_FORM_${_krb5_declaring}_CALLS)
    message(FATAL_ERROR "cmake/forms/${_krb5_declaring}.cmake declares nothing: it calls krb5_form()")
  endif()
  list(APPEND KRB5_FORMS ${_krb5_declaring})
endforeach()
unset(_krb5_declaring)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/forms)
  return()
elseif(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()  # included by another script (cmake/ManPages.cmake)
endif()

# Cache variable NAME of configure preset PRESET in the presets JSON,
# following what it inherits: empty if none sets it, "<no such preset>"
# if there is no such preset.
function(krb5_preset_variable out preset name)
  set(_value "<no such preset>")
  set(_none)
  if(DEFINED _krb5_preset_${preset})
    string(JSON _value ERROR_VARIABLE _none GET "${_krb5_presets}" ${_krb5_preset_${preset}} cacheVariables ${name})
  endif()
  if(_none)
    set(_value)
    string(JSON _parents ERROR_VARIABLE _orphan GET "${_krb5_presets}" ${_krb5_preset_${preset}} inherits)
    if(_orphan)
      set(_parents)
    endif()
    string(REGEX REPLACE "^\\[ *\"|\" *\\]$" "" _parents "${_parents}")
    string(REGEX REPLACE "\" *, *\"" ";" _parents "${_parents}")
    foreach(_parent IN LISTS _parents)
      krb5_preset_variable(_value ${_parent} ${name})
      if(NOT _value STREQUAL "")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()

if(CMAKE_ARGV3 STREQUAL "presets")
  foreach(_form IN LISTS KRB5_FORMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${KRB5_FORM_${_form}_PRESET})
  endforeach()
elseif(CMAKE_ARGV3 STREQUAL "check")
  file(READ ${_krb5_root}/CMakePresets.json _krb5_presets)
  string(JSON _count LENGTH "${_krb5_presets}" configurePresets)
  math(EXPR _last "${_count} - 1")
  set(_names)
  foreach(_i RANGE ${_last})
    string(JSON _name GET "${_krb5_presets}" configurePresets ${_i} name)
    set(_krb5_preset_${_name} configurePresets ${_i})
    list(APPEND _names ${_name})
  endforeach()
  set(_wrong)
  foreach(_form IN LISTS KRB5_FORMS)
    set(_preset ${KRB5_FORM_${_form}_PRESET})
    krb5_preset_variable(_lookup ${_preset} KRB5_LOOKUP)
    krb5_preset_variable(_standin ${_preset} KRB5_LOOKUP_STANDIN)
    if(NOT _lookup STREQUAL _form)
      list(APPEND _wrong "${_form}: its preset ${_preset} gives KRB5_LOOKUP '${_lookup}'")
    elseif(_standin AND NOT KRB5_FORM_${_form}_STANDIN)
      list(APPEND _wrong "${_form}: its preset ${_preset} asks for a stand-in, and it has none")
    else()
      message(STATUS "${_form}: preset ${_preset}")
    endif()
  endforeach()
  foreach(_name IN LISTS _names)
    krb5_preset_variable(_lookup ${_name} KRB5_LOOKUP)
    if(NOT _lookup STREQUAL "" AND NOT _lookup IN_LIST KRB5_FORMS AND NOT _lookup STREQUAL "AUTO")
      list(APPEND _wrong "preset ${_name} gives KRB5_LOOKUP '${_lookup}', which no declaration is of")
    endif()
  endforeach()
  if(_wrong)
    list(JOIN _wrong "\n  " _wrong)
    message(FATAL_ERROR "CMakePresets.json does not build the forms of cmake/forms/:\n  ${_wrong}")
  endif()
else()
  message(FATAL_ERROR "usage: cmake -P cmake/Forms.cmake presets | check")
endif()
