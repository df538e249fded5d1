# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Installs the library, its headers, manual and licence, and what consumers
# need to find it: a CMake package (krb5::krb5) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KRB5_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/krb5)
get_target_property(_krb5_type krb5 TYPE)
string(COMPARE EQUAL "${_krb5_type}" STATIC_LIBRARY KRB5_STATIC)

# The manual page describes this build: of each block between the lines
# '.\" if: TAG...' and '.\" end' it keeps those where a TAG is the build's
# (its form; fills_buffer and locked by the form's traits; posix or windows)
# or a !TAG is not.
function(krb5_configure_page in out)
  set(_tags ${KRB5_LOOKUP_FORM})
  foreach(_trait IN ITEMS FILLS_BUFFER LOCKED)
    if(KRB5_FORM_${KRB5_LOOKUP_FORM}_${_trait})
      string(TOLOWER ${_trait} _tag)
      list(APPEND _tags ${_tag})
    endif()
  endforeach()
  if(WIN32)
    list(APPEND _tags windows)
  else()
    list(APPEND _tags posix)
  endif()
  set(_known ${KRB5_FORMS} fills_buffer locked posix windows)
  set(_open "\n.\\\" if: ")
  set(_close "\n.\\\" end\n")
  string(LENGTH "${_open}" _open_length)
  string(LENGTH "${_close}" _close_length)
  file(READ ${in} _rest)
  set(_page)
  while(TRUE)
    string(FIND "${_rest}" "${_open}" _at)
    if(_at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${_rest}" 0 ${_at} _before)
    string(APPEND _page "${_before}")
    math(EXPR _at "${_at} + ${_open_length}")
    string(SUBSTRING "${_rest}" ${_at} -1 _rest)
    string(FIND "${_rest}" "\n" _eol)
    string(FIND "${_rest}" "${_close}" _end)
    string(SUBSTRING "${_rest}" 0 ${_eol} _block_tags)
    if(_end EQUAL -1)
      message(FATAL_ERROR "${in}: the block 'if: ${_block_tags}' has no end")
    endif()
    math(EXPR _length "${_end} - ${_eol}")
    string(SUBSTRING "${_rest}" ${_eol} ${_length} _block)
    string(FIND "${_block}" "${_open}" _nested)
    if(NOT _nested EQUAL -1)
      message(FATAL_ERROR "${in}: a block inside the block 'if: ${_block_tags}'")
    endif()
    separate_arguments(_block_tags UNIX_COMMAND "${_block_tags}")
    set(_keep NO)
    foreach(_tag IN LISTS _block_tags)
      string(REGEX REPLACE "^!" "" _name ${_tag})
      if(NOT _name IN_LIST _known)
        message(FATAL_ERROR "${in}: 'if: ${_tag}' names no form nor one of fills_buffer, locked, posix, windows")
      endif()
      if((_tag STREQUAL _name AND _name IN_LIST _tags) OR (NOT _tag STREQUAL _name AND NOT _name IN_LIST _tags))
        set(_keep YES)
      endif()
    endforeach()
    if(_keep)
      string(APPEND _page "${_block}")
    endif()
    math(EXPR _end "${_end} + ${_close_length} - 1")
    string(SUBSTRING "${_rest}" ${_end} -1 _rest)
  endwhile()
  string(APPEND _page "${_rest}")
  file(CONFIGURE OUTPUT ${out} CONTENT "${_page}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
endfunction()
# The caller's page, and the page of the detail behind it.
set(KRB5_MAN_PAGE ${PROJECT_BINARY_DIR}/man/krb5_getportbyname.3)
set(KRB5_MAN_DETAIL_PAGE ${PROJECT_BINARY_DIR}/man/krb5-port-lookup.7)
krb5_configure_page(${PROJECT_SOURCE_DIR}/man/krb5_getportbyname.3.in ${KRB5_MAN_PAGE})
krb5_configure_page(${PROJECT_SOURCE_DIR}/man/krb5-port-lookup.7.in ${KRB5_MAN_DETAIL_PAGE})

# A shared and a static build install side by side into one prefix, each
# with a target file of its own: krb5::krb5 is the shared library, and
# krb5::krb5_static the archive, which krb5Config.cmake also makes krb5::krb5
# where no shared library is installed. All else they install is the same.
if(KRB5_STATIC)
  set(_krb5_kind static)
  set_target_properties(krb5 PROPERTIES EXPORT_NAME krb5_static)
else()
  set(_krb5_kind shared)
endif()
install(TARGETS krb5 EXPORT krb5Targets-${_krb5_kind}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY include/krb5 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
install(FILES ${KRB5_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT Development)
install(FILES ${KRB5_MAN_DETAIL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7
  COMPONENT Development)
# Under the library's own name, whatever GNUInstallDirs made of a parent
# project's name.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/krb5 COMPONENT Runtime)

install(EXPORT krb5Targets-${_krb5_kind} NAMESPACE krb5:: DESTINATION ${KRB5_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(cmake/krb5Config.cmake.in
  ${PROJECT_BINARY_DIR}/krb5Config.cmake INSTALL_DESTINATION ${KRB5_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/krb5ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/krb5Config.cmake
              ${PROJECT_BINARY_DIR}/krb5ConfigVersion.cmake
  DESTINATION ${KRB5_CMAKE_DIR} COMPONENT Development)

# One krb5.pc for both builds: what a program linking the archive needs
# besides it (pkg-config --static) is the form's libraries and the thread
# library. On Windows the archive's users also define KRB5_STATIC, so there the
# two builds' files differ.
set(KRB5_PC_LIBS_PRIVATE)
foreach(_krb5_lib IN LISTS KRB5_LOOKUP_LIBRARIES)
  string(APPEND KRB5_PC_LIBS_PRIVATE " -l${_krb5_lib}")
endforeach()
set(KRB5_PC_CFLAGS)
if(WIN32)
  if(KRB5_STATIC)
    set(KRB5_PC_CFLAGS " -DKRB5_STATIC")
  endif()
else()
  find_package(Threads REQUIRED)
  string(APPEND KRB5_PC_LIBS_PRIVATE " ${CMAKE_THREAD_LIBS_INIT}")
endif()
string(STRIP "${KRB5_PC_LIBS_PRIVATE}" KRB5_PC_LIBS_PRIVATE)
install(CODE "
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  set(PROJECT_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(KRB5_PC_LIBS_PRIVATE [[${KRB5_PC_LIBS_PRIVATE}]])
  set(KRB5_PC_CFLAGS [[${KRB5_PC_CFLAGS}]])
  set(KRB5_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
  set(KRB5_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(KRB5_PC_TEMPLATE [[${PROJECT_SOURCE_DIR}/cmake/krb5.pc.in]])
  set(KRB5_PC_STAGING [[${PROJECT_BINARY_DIR}/pkgconfig]])
  include([[${PROJECT_SOURCE_DIR}/cmake/WritePkgConfig.cmake]])
  " COMPONENT Development)
