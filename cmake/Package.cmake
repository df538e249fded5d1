# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 port lookup authors
# The release tarball: cmake --build BUILD --target package_source writes
# BUILD/krb5-X.Y.Z.tar.gz, holding exactly the files that git tracks.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# Whatever git does not track is left out when cpack runs (see the file),
# and build trees and the repository always.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageUntracked.cmake)
include(CPack)
