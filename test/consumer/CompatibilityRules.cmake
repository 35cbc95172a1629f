# Checks the compatibility line on versions other than the current one: generates the package
# version file each release would install and asks it what a client's find_package would ask.
#
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P CompatibilityRules.cmake
include(CMakePackageConfigHelpers)
include(${SOURCE_DIR}/cmake/CompatibilityLine.cmake)

set(failures 0)

# installed version | requested version | accepted | soname version of the installed release
set(cases
  "0.1.0|0.1|TRUE|0.1"
  "0.1.0|0.1.0|TRUE|0.1"
  "0.1.2|0.1.1|TRUE|0.1"
  "0.1.0|0.0|FALSE|0.1"
  "0.2.0|0.1|FALSE|0.2"
  "0.2.3|0.2|TRUE|0.2"
  "0.1.0|0.2|FALSE|0.1"
  "0.9.0|1.0|FALSE|0.9"
  "1.0.0|0.9|FALSE|1"
  "1.3.0|1.0|TRUE|1"
  "1.3.0|1.3.0|TRUE|1"
  "1.3.0|1.4|FALSE|1"
  "2.0.0|1.5|FALSE|2")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 installed)
  list(GET fields 1 requested)
  list(GET fields 2 expectAccepted)
  list(GET fields 3 expectSoname)

  tesk_ast_compatibility_line(${installed} compatibility sonameVersion)
  set(file ${WORK_DIR}/ConfigVersion-${installed}.cmake)
  write_basic_package_version_file(${file} VERSION ${installed} COMPATIBILITY ${compatibility})

  # What find_package(TeskAST <requested>) sets before it reads the version file.
  string(REPLACE "." ";" parts "${requested}")
  list(LENGTH parts count)
  set(PACKAGE_FIND_VERSION ${requested})
  set(PACKAGE_FIND_VERSION_COUNT ${count})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION_PATCH 0)
  if(count GREATER 2)
    list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  endif()
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
  include(${file})

  if(PACKAGE_VERSION_COMPATIBLE)
    set(accepted TRUE)
  else()
    set(accepted FALSE)
  endif()
  if(NOT accepted STREQUAL expectAccepted)
    message(SEND_ERROR "installed ${installed}, requested ${requested}: accepted is ${accepted}, "
                       "expected ${expectAccepted}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(NOT sonameVersion STREQUAL expectSoname)
    message(SEND_ERROR "installed ${installed}: soname version ${sonameVersion}, "
                       "expected ${expectSoname}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

list(LENGTH cases total)
if(failures EQUAL 0)
  message(STATUS "compatibility rules: ${total} cases checked")
endif()
