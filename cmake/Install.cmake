# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Installs the library, its headers, manual and licence, and what consumers
# need to find it: a CMake package (krb5::krb5) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KRB5_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/krb5)
get_target_property(_krb5_type krb5 TYPE)
string(COMPARE EQUAL "${_krb5_type}" STATIC_LIBRARY KRB5_STATIC)

set(KRB5_MAN_PAGE ${PROJECT_BINARY_DIR}/man/krb5_getportbyname.3)
configure_file(man/krb5_getportbyname.3.in ${KRB5_MAN_PAGE} @ONLY)

install(TARGETS krb5 EXPORT krb5Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY include/krb5 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
install(FILES ${KRB5_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT Development)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

install(EXPORT krb5Targets NAMESPACE krb5:: DESTINATION ${KRB5_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(cmake/krb5Config.cmake.in
  ${PROJECT_BINARY_DIR}/krb5Config.cmake INSTALL_DESTINATION ${KRB5_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/krb5ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/krb5Config.cmake
              ${PROJECT_BINARY_DIR}/krb5ConfigVersion.cmake
  DESTINATION ${KRB5_CMAKE_DIR} COMPONENT Development)

# A static archive leaves its thread library to the program that links it.
set(KRB5_PC_LIBS_PRIVATE)
set(KRB5_PC_CFLAGS)
if(KRB5_STATIC)
  set(KRB5_PC_LIBS_PRIVATE "${CMAKE_THREAD_LIBS_INIT}")
  if(WIN32)
    # And Winsock's library; the header then declares no import from a DLL.
    foreach(_krb5_lib IN LISTS KRB5_LOOKUP_LIBRARIES)
      string(APPEND KRB5_PC_LIBS_PRIVATE " -l${_krb5_lib}")
    endforeach()
    string(STRIP "${KRB5_PC_LIBS_PRIVATE}" KRB5_PC_LIBS_PRIVATE)
    set(KRB5_PC_CFLAGS " -DKRB5_STATIC")
  endif()
endif()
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
