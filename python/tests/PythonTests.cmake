# ctest tesk_ast_python: the pytest suite on the built module, with Debian's Python; skipped
# (exit 77, saying why) where the module is not built. The suite reads the example's module, so
# it needs the example too.
if(TESK_AST_BUILD_PYTHON AND TESK_AST_BUILD_EXAMPLES)
  add_test(NAME tesk_ast_python
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-pytest.sh ${TESK_AST_PYTHON_EXECUTABLE}
            ${TESK_AST_PYTHON_PACKAGE_DIR})
  set(TESK_AST_PYTHON_TEST_ENVIRONMENT
    "TESK_AST_EXAMPLE=$<TARGET_FILE:tesk_ast_example>;TESK_AST_COMMAND=$<TARGET_FILE:tesk_ast_tool>")
  # A module built with AddressSanitizer runs in an interpreter built without it: the runtime
  # must be loaded first (with the C++ runtime, whose throw it intercepts), and the
  # interpreter's own allocations kept out of the leak report.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE TESK_AST_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
      OUTPUT_VARIABLE TESK_AST_CXX_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND TESK_AST_PYTHON_TEST_ENVIRONMENT
      "LD_PRELOAD=${TESK_AST_ASAN_RUNTIME} ${TESK_AST_CXX_RUNTIME}" "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set_tests_properties(tesk_ast_python PROPERTIES
    ENVIRONMENT "${TESK_AST_PYTHON_TEST_ENVIRONMENT}" SKIP_RETURN_CODE 77 TIMEOUT 900)
else()
  set(TESK_AST_PYTHON_SKIP_REASON "${TESK_AST_PYTHON_MISSING}")
  if(TESK_AST_PYTHON_FOUND AND NOT TESK_AST_BUILD_PYTHON)
    set(TESK_AST_PYTHON_SKIP_REASON "TESK_AST_BUILD_PYTHON is OFF")
  elseif(TESK_AST_PYTHON_FOUND)
    set(TESK_AST_PYTHON_SKIP_REASON "the example is not built (TESK_AST_BUILD_EXAMPLES is OFF)")
  endif()
  add_test(NAME tesk_ast_python
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-pytest.sh --missing "${TESK_AST_PYTHON_SKIP_REASON}")
  set_tests_properties(tesk_ast_python PROPERTIES SKIP_RETURN_CODE 77)
endif()
