# Which releases a client built against VERSION may load. While the major version is 0 a minor
# release may break clients, so the line is MAJOR.MINOR; from 1.0 on it is MAJOR. The package
# version file's rule and the shared library's soname both follow it.
function(tesk_ast_compatibility_line version compatibilityVar sonameVersionVar)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${version}")
  if(CMAKE_MATCH_1 EQUAL 0)
    set(${compatibilityVar} SameMinorVersion PARENT_SCOPE)
    set(${sonameVersionVar} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${compatibilityVar} SameMajorVersion PARENT_SCOPE)
    set(${sonameVersionVar} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()
