# One static library per src/ folder; sources are picked up by glob so that adding a file
# needs no edit here.
function(marvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The user's own folder settings would lead tests that give the program a scratch HOME back into
# the real user's folders.
set(MARVO_TEST_ENVIRONMENT_RESET
  "XDG_CONFIG_HOME=unset:;XDG_STATE_HOME=unset:;XDG_VIDEOS_DIR=unset:;XDG_PICTURES_DIR=unset:")

# One GoogleTest executable per subsystem, registered with CTest.
function(marvo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MARVO_TEST_FIXTURES=${MARVO_FIXTURE_DIR};MARVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "${MARVO_TEST_ENVIRONMENT_RESET}"
    TIMEOUT 1800)
endfunction()

# One Qt Test executable per window group, run on the offscreen platform. Its main() is its own
# (the tests need the program's application class), so no QTEST_MAIN.
function(marvo_qt_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qttestsupport Qt6::Test Qt6::Widgets)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MARVO_TEST_FIXTURES=${MARVO_FIXTURE_DIR};MARVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "${MARVO_TEST_ENVIRONMENT_RESET}"
    TIMEOUT 600)
endfunction()
