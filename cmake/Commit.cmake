# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# krb5_commit(VAR): sets VAR to the commit this tree is, and how that is
# known, and KRB5_GIT_CHECKOUT to whether the tree is a git checkout of its
# own. git archive writes the commit into the line below (export-subst in
# .gitattributes); in a checkout the line keeps git's placeholder, and git
# is asked instead.
set(_krb5_archived_commit "$Format:%H$")

function(krb5_commit var)
  get_filename_component(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." REALPATH)
  find_program(KRB5_GIT git)
  set(top)
  if(KRB5_GIT)
    execute_process(COMMAND ${KRB5_GIT} -C ${source} rev-parse --show-toplevel HEAD
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  # A tree copied into another project's repository is not that commit.
  string(REPLACE "\n" ";" top "${top};")
  list(GET top 0 dir)
  if(dir)
    get_filename_component(dir "${dir}" REALPATH)
  endif()
  string(COMPARE EQUAL "${dir}" "${source}" checkout)
  set(KRB5_GIT_CHECKOUT ${checkout} PARENT_SCOPE)

  string(LENGTH "${_krb5_archived_commit}" length)
  if(length EQUAL 40 AND _krb5_archived_commit MATCHES "^[0-9a-f]+$")
    set(${var} "${_krb5_archived_commit} (from the tarball)" PARENT_SCOPE)
  elseif(NOT checkout)
    set(${var} "unknown: neither an exported tarball nor a git checkout of this tree" PARENT_SCOPE)
  else()
    list(GET top 1 commit)
    execute_process(COMMAND ${KRB5_GIT} -C ${source} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      set(${var} "${commit} (from git, with uncommitted changes)" PARENT_SCOPE)
    else()
      set(${var} "${commit} (from git)" PARENT_SCOPE)
    endif()
  endif()
endfunction()
