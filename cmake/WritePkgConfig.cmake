# Runs at install time, when the prefix is final (cmake --install --prefix
# may change it): writes krb5.pc for that prefix and installs it.
function(krb5_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

set(prefix "${CMAKE_INSTALL_PREFIX}")
krb5_pc_dir(libdir "${KRB5_LIBDIR}")
krb5_pc_dir(includedir "${KRB5_INCLUDEDIR}")
configure_file("${KRB5_PC_TEMPLATE}" "${KRB5_PC_STAGING}/krb5.pc" @ONLY)

if(IS_ABSOLUTE "${KRB5_LIBDIR}")
  set(_dest "${KRB5_LIBDIR}/pkgconfig")
else()
  set(_dest "${CMAKE_INSTALL_PREFIX}/${KRB5_LIBDIR}/pkgconfig")
endif()
file(INSTALL DESTINATION "${_dest}" TYPE FILE FILES "${KRB5_PC_STAGING}/krb5.pc")
