# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# krb5_shared_link_options(TARGET [MAP]): the shared library exports what the
# version script MAP lists, under its version nodes, needs no library it does
# not use, and refers to nothing it does not link. Each linker option is used
# only where the linker takes it.
include(CheckLinkerFlag)

function(krb5_shared_link_options target)
  set(map "${ARGN}")
  if(map)
    check_linker_flag(C "LINKER:--version-script=${map}" KRB5_LINKER_HAS_VERSION_SCRIPT)
  endif()
  if(NOT map)
  elseif(KRB5_LINKER_HAS_VERSION_SCRIPT)
    target_link_options(${target} PRIVATE LINKER:--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  elseif(APPLE)
    # Apple's linker has no version nodes; it takes the exported names alone.
    file(STRINGS ${map} _names REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*;")
    list(TRANSFORM _names STRIP)
    list(TRANSFORM _names REPLACE "^(.*);$" "_\\1")
    list(JOIN _names "\n" _names)
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
    file(WRITE ${_list} "${_names}\n")
    target_link_options(${target} PRIVATE LINKER:-exported_symbols_list,${_list})
  else()
    message(STATUS "The linker takes no version script: ${target} exports its "
      "default-visibility functions without version nodes")
  endif()

  # CMake adds the C++ runtime's libraries to a C-linked target with C++
  # sources; nothing refers to them, so this drops them.
  check_linker_flag(C "LINKER:--as-needed" KRB5_LINKER_HAS_AS_NEEDED)
  if(KRB5_LINKER_HAS_AS_NEEDED)
    target_link_options(${target} PRIVATE LINKER:--as-needed)
  endif()

  # Sanitizer runtimes come with the executable, so a sanitized shared
  # library refers to symbols it does not link.
  check_linker_flag(C "LINKER:-z,defs" KRB5_LINKER_HAS_Z_DEFS)
  if(KRB5_LINKER_HAS_Z_DEFS AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE LINKER:-z,defs)
  endif()
endfunction()
