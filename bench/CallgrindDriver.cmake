# The benchmarks' shared tree builders and fixtures, and the callgrind driver built on them.
# Included by the benchmarks and by the tests (whose instruction-count check runs the driver);
# whichever comes first defines the targets.
if(NOT TARGET tesk_ast_bench_support)
  add_library(tesk_ast_bench_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Trees.cpp ${CMAKE_CURRENT_LIST_DIR}/Fixtures.cpp)
  target_link_libraries(tesk_ast_bench_support PUBLIC tesk::ast)
  # The type benchmarks hash their baseline maps with the library's own key hashes, which use
  # the library's private support headers.
  target_include_directories(tesk_ast_bench_support SYSTEM PUBLIC ${PROJECT_SOURCE_DIR}/src/ast
    ${PROJECT_SOURCE_DIR}/src ${XXHASH_INCLUDE_DIR})
  target_compile_options(tesk_ast_bench_support PRIVATE -Wall -Wextra)

  add_executable(tesk_ast_callgrind_driver ${CMAKE_CURRENT_LIST_DIR}/CallgrindDriver.cpp)
  target_link_libraries(tesk_ast_callgrind_driver PRIVATE tesk_ast_bench_support)
  target_compile_options(tesk_ast_callgrind_driver PRIVATE -Wall -Wextra)
endif()
