# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# The tarball of HEAD: cmake --build BUILD --target dist writes
# BUILD/krb5-X.Y.Z+N-gHASH.tar.gz (cmake/Tarball.cmake, which also makes a
# release's own).
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DOUTPUT_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/Tarball.cmake
  VERBATIM)
