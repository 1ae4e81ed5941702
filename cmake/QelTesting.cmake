# Helpers for the test folders.
#   qel_test_program(NAME src... [NO_PIE] [NO_UBSAN] [LIBS lib...])
#       a program linked with the library, placed in tests/bin for the case tables
#   qel_case_table(TABLE)
#       one CTest test per case of a table read by tests/harness/qelcase.py
#   qel_gtest(NAME src... [LIBS lib...])
#       a GoogleTest program, run as one CTest test
set(QEL_TEST_BINDIR ${CMAKE_BINARY_DIR}/tests/bin)
set(QEL_HARNESS ${PROJECT_SOURCE_DIR}/tests/harness/qelcase.py)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(qel_test_program name)
  cmake_parse_arguments(P "NO_PIE;NO_UBSAN" "" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qel::program ${P_LIBS})
  # -rdynamic, so that back traces name the program's own functions
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QEL_TEST_BINDIR} ENABLE_EXPORTS ON)
  if(P_NO_PIE)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(P_NO_UBSAN AND QEL_UBSAN)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

function(qel_case_table table)
  get_filename_component(table ${table} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${QEL_HARNESS} --list --arch ${CMAKE_SYSTEM_PROCESSOR} ${table}
                  OUTPUT_VARIABLE names RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read case table ${table}")
  endif()
  string(REPLACE "\n" ";" names "${names}")
  get_filename_component(group ${table} NAME_WE)
  string(REGEX REPLACE "_cases$" "" group ${group})
  set(emu)
  foreach(e IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND emu --emulator=${e})
  endforeach()
  foreach(n IN LISTS names)
    if(NOT n STREQUAL "")
      add_test(NAME ${group}.${n}
               COMMAND ${Python3_EXECUTABLE} ${QEL_HARNESS} ${table} --arch ${CMAKE_SYSTEM_PROCESSOR} --case ${n} --bindir ${QEL_TEST_BINDIR} ${emu})
    endif()
  endforeach()
endfunction()

if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)   # not our code: its warnings are not ours to mend
endif()

function(qel_gtest name)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qel::program gtest gtest_main ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QEL_TEST_BINDIR})
  add_test(NAME ${name} COMMAND ${name})
endfunction()
