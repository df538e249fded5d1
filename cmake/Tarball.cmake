# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cmake [-DOUTPUT_DIR=DIR] -P cmake/Tarball.cmake writes DIR (by default the
# current directory) /krb5-X.Y.Z.tar.gz from the commit checked out, and from
# nothing else: git archive's tar of HEAD, whose members are dated by the
# commit, compressed by gzip -n, which records no name and no time. Any clone
# of the commit, at any path and on any date, gives the same bytes. A tree
# with uncommitted changes, staged or not, is refused: the tarball would not
# hold what the tree does.
cmake_minimum_required(VERSION 3.20)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
if(NOT DEFINED OUTPUT_DIR)
  set(OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}")
endif()
find_program(GIT git)
find_program(GZIP gzip)
if(NOT GIT OR NOT GZIP)
  message(FATAL_ERROR "the release tarball needs git and gzip")
endif()

function(git out)
  execute_process(COMMAND "${GIT}" -C "${source}" ${ARGN} RESULT_VARIABLE failed
    OUTPUT_VARIABLE output ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "git ${ARGN}: ${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${GIT}" -C "${source}" rev-parse --show-toplevel
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(top)
  get_filename_component(top "${top}" REALPATH)
endif()
if(NOT top STREQUAL source)
  message(FATAL_ERROR "${source} is not a git checkout of krb5: "
    "the release tarball is made from a clone, at the release's commit")
endif()
git(changes status --porcelain --untracked-files=no)
if(changes)
  message(FATAL_ERROR "refusing to make the release tarball: the tree has "
    "uncommitted changes, staged or not, which it would not hold:\n${changes}\n"
    "Commit or stash them first.")
endif()

git(header show HEAD:include/krb5/krb5-version.h)
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
krb5_version("${header}" version "the committed include/krb5/krb5-version.h")
git(commit rev-parse HEAD)

set(name krb5-${version})
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(tarball "${OUTPUT_DIR}/${name}.tar.gz")
# Neither the user's umask for tar nor line-end conversion may change a byte.
execute_process(
  COMMAND "${GIT}" -C "${source}" -c tar.umask=0002 -c core.autocrlf=false
    archive --format=tar --prefix=${name}/ ${commit}
  COMMAND "${GZIP}" -n -9
  OUTPUT_FILE "${tarball}.part" RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  file(REMOVE "${tarball}.part")
  message(FATAL_ERROR "git archive | gzip failed: ${results}")
endif()
file(RENAME "${tarball}.part" "${tarball}")
file(SHA256 "${tarball}" sha256)
message("${tarball}\n  commit ${commit}\n  SHA-256 ${sha256}")
