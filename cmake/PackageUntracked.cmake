# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Read by cpack when it packs: leaves out of the source tarball everything
# that git does not track, as git sees it then.
find_program(_krb5_git git)
list(GET CPACK_INSTALLED_DIRECTORIES 0 _krb5_source)
if(_krb5_git AND EXISTS "${_krb5_source}/.git")
  foreach(_krb5_which IN ITEMS "--ignored" "")
    execute_process(COMMAND ${_krb5_git} -c core.quotePath=false -C ${_krb5_source}
        ls-files --others --directory --exclude-standard ${_krb5_which}
      OUTPUT_VARIABLE _krb5_untracked OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" _krb5_untracked "${_krb5_untracked}")
    foreach(_krb5_path IN LISTS _krb5_untracked)
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _krb5_path "${_krb5_source}/${_krb5_path}")
      list(APPEND CPACK_IGNORE_FILES "^${_krb5_path}")
    endforeach()
  endforeach()
endif()
