# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Runs at install time, when the prefix is final (cmake --install --prefix
# may change it): writes krb5.pc and installs it. Under a relative libdir the
# file finds the prefix from its own place, so a moved prefix (under /opt or
# $HOME, say) still works; under /usr, a distribution's prefix, it holds
# plain paths, which pkg-config recognises as system directories and drops.
if(IS_ABSOLUTE "${KRB5_LIBDIR}")
  set(_pcdir "${KRB5_LIBDIR}/pkgconfig")
  set(prefix "${CMAKE_INSTALL_PREFIX}")
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_pcdir "/usr/${KRB5_LIBDIR}/pkgconfig")
  set(prefix "/usr")
else()
  set(_pcdir "${CMAKE_INSTALL_PREFIX}/${KRB5_LIBDIR}/pkgconfig")
  file(RELATIVE_PATH _up "${_pcdir}" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(prefix "\${pcfiledir}/${_up}")
endif()

function(krb5_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
krb5_pc_dir(libdir "${KRB5_LIBDIR}")
krb5_pc_dir(includedir "${KRB5_INCLUDEDIR}")

configure_file("${KRB5_PC_TEMPLATE}" "${KRB5_PC_STAGING}/krb5.pc" @ONLY)
file(INSTALL DESTINATION "${_pcdir}" TYPE FILE FILES "${KRB5_PC_STAGING}/krb5.pc")
