# ctest tesk_ast_python: the pytest suite on the built module, with Debian's Python; skipped
# (exit 77, saying why) where the module is not built.
if(TESK_AST_BUILD_PYTHON)
  add_test(NAME tesk_ast_python
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-pytest.sh ${TESK_AST_PYTHON_EXECUTABLE}
            ${TESK_AST_PYTHON_PACKAGE_DIR})
  set_tests_properties(tesk_ast_python PROPERTIES
    ENVIRONMENT "TESK_AST_EXAMPLE=$<TARGET_FILE:tesk_ast_example>;TESK_AST_COMMAND=$<TARGET_FILE:tesk_ast_tool>"
    SKIP_RETURN_CODE 77 TIMEOUT 600)
else()
  set(TESK_AST_PYTHON_SKIP_REASON "${TESK_AST_PYTHON_MISSING}")
  if(TESK_AST_PYTHON_FOUND)
    set(TESK_AST_PYTHON_SKIP_REASON "TESK_AST_BUILD_PYTHON is OFF")
  endif()
  add_test(NAME tesk_ast_python
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-pytest.sh --missing "${TESK_AST_PYTHON_SKIP_REASON}")
  set_tests_properties(tesk_ast_python PROPERTIES SKIP_RETURN_CODE 77)
endif()
