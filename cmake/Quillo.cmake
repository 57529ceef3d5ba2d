# quillo_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One test executable, run by CTest with HOME and the XDG folders pointed at a
# private temporary folder (the test main sets them) and Qt's offscreen platform.
# In the sanitizer build QUILLO_SANITIZED is defined: a test whose long replay
# runs in full in the optimised build may take a sample of it there.
function(quillo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quillo_testmain GTest::gtest GTest::gmock)
  if(QUILLO_SANITIZE)
    target_compile_definitions(${name} PRIVATE QUILLO_SANITIZED)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLO_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 300)
endfunction()

# quillo_add_bench(<name> SOURCES <files...> LIBS <libs...>)
function(quillo_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
