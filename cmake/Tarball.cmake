# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cmake [-DOUTPUT_DIR=DIR] [-DRELEASE=X.Y.Z] -P cmake/Tarball.cmake writes a
# tarball into DIR (by default the current directory) from one commit, and
# from nothing else: git archive's tar of it, whose members are dated by the
# commit, compressed by gzip -n, which records no name and no time. Any clone
# of the commit, at any path and on any date, gives the same bytes. It also
# carries MANIFEST, the commit's files, one a line, which the licence check of
# the unpacked tree reads (tests/checks/own_files.sh): the tree then holds a
# packager's files too. A commit whose own licence check reads no MANIFEST (a
# release before it) is archived without one, as it was published.
#
# A release is the commit that CHANGELOG.md names for its version; the name
# comes in a later commit, since no commit can hold its own.
# - Without RELEASE: HEAD, named for the newest release that HEAD's
#   CHANGELOG.md names and the commits since it, krb5-X.Y.Z+N-gHASH (12 hex
#   digits: git's shortest unique form depends on the clone). A tree with
#   uncommitted changes, staged or not, is refused: the tarball would not
#   hold what the tree does.
# - With RELEASE: krb5-X.Y.Z.tar.gz of the commit that HEAD's CHANGELOG.md
#   names for X.Y.Z, which must be HEAD's ancestor and give that version.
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

function(refuse)
  string(CONCAT why ${ARGN})
  message(FATAL_ERROR "refusing to make the tarball: ${why}")
endfunction()

# released(TEXT): sets releases to VERSION=COMMIT for each release section
# of CHANGELOG.md's TEXT that names its commit, newest first.
function(released text)
  set(found)
  string(FIND "${text}" "\n## " at)
  while(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 4")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "\n## " at)
    string(SUBSTRING "${text}" 0 ${at} section)
    if(section MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+) ")
      set(version ${CMAKE_MATCH_1})
      if(section MATCHES "\nCommit `([0-9a-f]+)`")
        list(APPEND found ${version}=${CMAKE_MATCH_1})
      endif()
    endif()
  endwhile()
  set(releases ${found} PARENT_SCOPE)
endfunction()

# version_of(COMMIT VAR): the version that COMMIT's header gives or, before
# there was one, its CMakeLists.txt's project().
function(version_of commit var)
  execute_process(COMMAND "${GIT}" -C "${source}" show ${commit}:include/krb5/krb5-version.h
    RESULT_VARIABLE no_header OUTPUT_VARIABLE header ERROR_QUIET)
  if(no_header)
    git(project show ${commit}:CMakeLists.txt)
    string(REGEX MATCH "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)" project "${project}")
    set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    return()
  endif()
  krb5_version("${header}" version "${commit}'s include/krb5/krb5-version.h")
  set(${var} ${version} PARENT_SCOPE)
endfunction()

function(is_ancestor commit var)
  execute_process(COMMAND "${GIT}" -C "${source}" merge-base --is-ancestor ${commit} HEAD
    RESULT_VARIABLE not_ancestor OUTPUT_QUIET ERROR_QUIET)
  if(not_ancestor)
    set(${var} NO PARENT_SCOPE)
  else()
    set(${var} YES PARENT_SCOPE)
  endif()
endfunction()

execute_process(COMMAND "${GIT}" -C "${source}" rev-parse --show-toplevel
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(top)
  get_filename_component(top "${top}" REALPATH)
endif()
if(NOT top STREQUAL source)
  message(FATAL_ERROR "${source} is not a git checkout of krb5: "
    "the tarball is made from a clone")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
git(changelog show HEAD:CHANGELOG.md)
released("${changelog}")

if(DEFINED RELEASE)
  set(commit)
  foreach(release IN LISTS releases)
    if(release MATCHES "^${RELEASE}=(.*)")
      set(commit ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT commit)
    refuse("HEAD's CHANGELOG.md names no commit for ${RELEASE}. A release's "
      "commit is named under its heading (Commit `HASH`) in a later commit: make "
      "its tarball from a clone at that commit or after it.")
  endif()
  is_ancestor(${commit} ancestor)
  if(NOT ancestor)
    refuse("CHANGELOG.md names ${commit} for ${RELEASE}, which is not an ancestor "
      "of HEAD in this clone")
  endif()
  version_of(${commit} version)
  if(NOT version STREQUAL RELEASE)
    refuse("CHANGELOG.md names ${commit} for ${RELEASE}, whose header gives ${version}")
  endif()
  set(name krb5-${RELEASE})
else()
  git(changes status --porcelain --untracked-files=no)
  if(changes)
    refuse("the tree has uncommitted changes, staged or not, which it would not "
      "hold:\n${changes}\nCommit or stash them first.")
  endif()
  if(NOT releases)
    refuse("HEAD's CHANGELOG.md names no release's commit to count from")
  endif()
  list(GET releases 0 release)
  string(REPLACE "=" ";" release ${release})
  list(GET release 0 base)
  list(GET release 1 base_commit)
  is_ancestor(${base_commit} ancestor)
  if(NOT ancestor)
    refuse("CHANGELOG.md names ${base_commit} for ${base}, which is not an "
      "ancestor of HEAD in this clone (a shallow one?): there is nothing to count from")
  endif()
  git(commit rev-parse HEAD)
  git(count rev-list --count ${base_commit}..HEAD)
  string(SUBSTRING ${commit} 0 12 short)
  set(name krb5-${base}+${count}-g${short})
  version_of(HEAD version)
  if(NOT version STREQUAL base)
    message("HEAD's header gives ${version}, whose commit CHANGELOG.md does not "
      "name yet. If HEAD is ${version}'s release, a later commit names it, and "
      "cmake -DRELEASE=${version} -P cmake/Tarball.cmake from there makes its tarball.")
  endif()
endif()

set(manifest)
execute_process(COMMAND "${GIT}" -C "${source}" show ${commit}:tests/checks/own_files.sh
  OUTPUT_VARIABLE own_files ERROR_QUIET)
if(own_files MATCHES "MANIFEST")
  git(files -c core.quotePath=false ls-tree -r --name-only --full-tree ${commit})
  if(files MATCHES ";")
    message(FATAL_ERROR "a file name holds a ';', which MANIFEST cannot carry")
  endif()
  # Before --prefix, which newer git puts before the path of what follows.
  set(manifest "--add-virtual-file=${name}/MANIFEST:${files}\n")
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(tarball "${OUTPUT_DIR}/${name}.tar.gz")
# Neither the user's umask for tar nor line-end conversion may change a byte.
execute_process(
  COMMAND "${GIT}" -C "${source}" -c tar.umask=0002 -c core.autocrlf=false
    archive --format=tar ${manifest} --prefix=${name}/ ${commit}
  COMMAND "${GZIP}" -n -9
  OUTPUT_FILE "${tarball}.part" RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  file(REMOVE "${tarball}.part")
  message(FATAL_ERROR "git archive | gzip failed: ${results}")
endif()
file(RENAME "${tarball}.part" "${tarball}")
file(SHA256 "${tarball}" sha256)
message("${tarball}\n  commit ${commit}\n  SHA-256 ${sha256}")
