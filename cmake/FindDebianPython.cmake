# Finds what the Python module needs: Debian's own Python 3 (the interpreter its python3-pytest
# serves, /usr/bin/python3, which need not be the first python3 on PATH) with its headers, and
# pybind11 through its CMake package. Sets TESK_AST_PYTHON_FOUND, TESK_AST_PYTHON_EXECUTABLE and,
# when something is missing, TESK_AST_PYTHON_MISSING saying what.
set(TESK_AST_PYTHON_FOUND OFF)
set(TESK_AST_PYTHON_MISSING "")
find_program(TESK_AST_PYTHON_EXECUTABLE python3 PATHS /usr/bin NO_DEFAULT_PATH
  DOC "Debian's Python 3 interpreter, for the Python module and its tests")
if(NOT TESK_AST_PYTHON_EXECUTABLE)
  set(TESK_AST_PYTHON_MISSING "no /usr/bin/python3 (Debian: python3)")
  return()
endif()
set(Python3_EXECUTABLE ${TESK_AST_PYTHON_EXECUTABLE})
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
if(NOT Python3_Development.Module_FOUND)
  set(TESK_AST_PYTHON_MISSING "no headers for ${TESK_AST_PYTHON_EXECUTABLE} (Debian: python3-dev)")
  return()
endif()
find_package(pybind11 CONFIG QUIET)
if(NOT pybind11_FOUND)
  set(TESK_AST_PYTHON_MISSING "no pybind11 CMake package (Debian: pybind11-dev)")
  return()
endif()
set(TESK_AST_PYTHON_FOUND ON)
