# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# The release tarball: cmake --build BUILD --target package_source writes
# BUILD/krb5-X.Y.Z.tar.gz, holding exactly the files that git tracks.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# The repository and the build trees always; whatever else git does not
# track when cpack runs (cmake/PackageUntracked.cmake).
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _krb5_root "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${_krb5_root}/\\\\.git/" "^${_krb5_root}/build/")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageUntracked.cmake)
include(CPack)
