# The prefix, libdir and includedir values written into the pkg-config file. With relative
# install directories the prefix is found from the file's own place (${pcfiledir}), so the file
# stays right when the tree is installed with `cmake --install --prefix` or moved afterwards.
function(tesk_ast_pkg_config_paths prefixVar libdirVar includedirVar)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    # Any root will do: only the depth of libdir/pkgconfig below the prefix matters.
    file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(prefix "\${pcfiledir}/${up}")
  endif()
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  set(${prefixVar} "${prefix}" PARENT_SCOPE)
  set(${libdirVar} "${LIBDIR}" PARENT_SCOPE)
  set(${includedirVar} "${INCLUDEDIR}" PARENT_SCOPE)
endfunction()
