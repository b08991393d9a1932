# qb_package(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...] [TEST_LABELS ...])
#
# Declares the library target qb_<name> (alias qb::<name>) for one package and,
# when TESTS are given, its GoogleTest executable <name>_test registered with
# CTest. The include root is the source tree, so headers are included as
# "internal/<package>/<file>.h".
function(qb_package name)
  cmake_parse_arguments(PKG "" "" "SOURCES;DEPS;TESTS;TEST_DEPS;TEST_LABELS" ${ARGN})
  set(target qb_${name})
  if(PKG_SOURCES)
    add_library(${target} STATIC ${PKG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${PKG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${PKG_DEPS})
  endif()
  add_library(qb::${name} ALIAS ${target})

  if(QB_BUILD_TESTS AND PKG_TESTS)
    add_executable(${name}_test ${PKG_TESTS})
    target_link_libraries(${name}_test PRIVATE ${target} ${PKG_TEST_DEPS} GTest::gmock_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    if(PKG_TEST_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${PKG_TEST_LABELS}")
    endif()
  endif()
endfunction()

# qb_testing(<package> [DEPS ...])
#
# Declares the test-support target qb_<package>_testing (alias
# qb::<package>_testing) for the headers in the package's testing/ folder,
# namespace qb::<package>::testing. It exists only when tests are built, so
# production targets cannot link it.
function(qb_testing package)
  if(NOT QB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(TST "" "" "DEPS" ${ARGN})
  set(target qb_${package}_testing)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} INTERFACE ${TST_DEPS})
  add_library(qb::${package}_testing ALIAS ${target})
endfunction()

# qb_gui_test(<name> SOURCES ... DEPS ...)
#
# A GoogleTest executable <name>_test registered as CTest <name> with label
# "gui": it opens windows on SDL's offscreen driver and fails when none can be
# made (QB_SKIP_GUI=1 skips it). Under the sanitizers leak checking is off for
# it: SDL's EGL set-up in Mesa leaks about 7 kB per process, outside our code.
function(qb_gui_test name)
  cmake_parse_arguments(GUI "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QB_BUILD_TESTS)
    return()
  endif()
  add_executable(${name}_test ${GUI_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${GUI_DEPS} GTest::gmock_main)
  add_test(NAME ${name} COMMAND ${name}_test)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS gui)
  if(QB_SANITIZE)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()
