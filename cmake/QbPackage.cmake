# qb_package(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...] [TEST_LABELS ...]
#            [UNITY_BATCH_SIZE n])
#
# Declares the library target qb_<name> (alias qb::<name>) for one package and,
# when TESTS are given, its GoogleTest executable <name>_test registered with
# CTest. The include root is the source tree, so headers are included as
# "internal/<package>/<file>.h". UNITY_BATCH_SIZE replaces the libraries'
# batch of 8 (see qb_tune_libraries) for a package whose files keep their
# file-local names apart.
function(qb_package name)
  cmake_parse_arguments(PKG "" "UNITY_BATCH_SIZE" "SOURCES;DEPS;TESTS;TEST_DEPS;TEST_LABELS" ${ARGN})
  set(target qb_${name})
  if(PKG_SOURCES)
    add_library(${target} STATIC ${PKG_SOURCES})
    if(PKG_UNITY_BATCH_SIZE)
      set_target_properties(${target} PROPERTIES QB_UNITY_BATCH_SIZE ${PKG_UNITY_BATCH_SIZE})
    endif()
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
    qb_time_limit(${name} 300)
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

# qb_gui_test(<name> SOURCES ... DEPS ... [SHARDS n])
#
# A GoogleTest executable <name>_test registered as CTest <name> with label
# "gui", or with SHARDS as CTest <name>_0 to <name>_<n-1>, each running its
# share of the tests: it opens windows on SDL's offscreen driver and fails
# when none can be made (QB_SKIP_GUI=1 skips it, which CTest <name>_skips
# checks without a video driver). Under the sanitizers leak checking is off for
# it: SDL's EGL set-up in Mesa leaks about 7 kB per process, outside our code.
function(qb_gui_test name)
  cmake_parse_arguments(GUI "" "SHARDS" "SOURCES;DEPS" ${ARGN})
  if(NOT QB_BUILD_TESTS)
    return()
  endif()
  add_executable(${name}_test ${GUI_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${GUI_DEPS} GTest::gmock_main)
  if(NOT GUI_SHARDS)
    set(GUI_SHARDS 1)
  endif()
  # A long gallery runs as GoogleTest shards, CTest tests of their own, so
  # that they share the cores and each keeps within its time limit.
  math(EXPR last "${GUI_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${name})
    if(GUI_SHARDS GREATER 1)
      set(test ${name}_${shard})
    endif()
    add_test(NAME ${test} COMMAND ${name}_test)
    # A window test draws on a core the whole time, where most other tests
    # spend much of theirs waiting on a server or a clock: tools/test.sh runs
    # three tests a core, and a window test counts as all three.
    set_tests_properties(${test} PROPERTIES LABELS gui PROCESSORS 3)
    # Mesa's software renderer draws on the calling thread: the test has its
    # core, where the renderer's own threads would only wait for each other
    # (and ThreadSanitizer, which does not see how they are ordered, reports
    # races inside the driver).
    # Screenshots, canvases and the font atlas are blocks of tens of MB, which
    # glibc hands back to the system as they are freed; each new one then
    # faults in every page anew, which costs more than drawing into it. The
    # process keeps what it freed (glibc's heap serves blocks up to 32 MB) and
    # takes larger ones in huge pages where the kernel allows them.
    set(environment "GTEST_TOTAL_SHARDS=${GUI_SHARDS}" "GTEST_SHARD_INDEX=${shard}" "LP_NUM_THREADS=0"
      "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296:glibc.malloc.hugetlb=1")
    if(QB_SANITIZE)
      list(APPEND environment "ASAN_OPTIONS=detect_leaks=0")
    endif()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
    qb_time_limit(${test} 300)
  endforeach()
  # Where no window can be made, QB_SKIP_GUI=1 must skip every test of it.
  add_test(NAME ${name}_skips COMMAND ${name}_test)
  set_tests_properties(${name}_skips PROPERTIES LABELS gui ENVIRONMENT "QB_SKIP_GUI=1;SDL_VIDEODRIVER=none")
  qb_time_limit(${name}_skips 60)
endfunction()

# qb_time_limit(<test> <seconds>)
#
# The test's time limit, stretched by QB_TIME_SCALE, which the test also
# finds in its environment (the end-to-end scripts stretch their waits by it).
function(qb_time_limit test seconds)
  math(EXPR limit "${seconds} * ${QB_TIME_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QB_TIME_SCALE=${QB_TIME_SCALE}")
endfunction()

# Tests that compose a window serve the local API on its one fixed port. A
# test started through QB_OWN_NETWORK_LAUNCHER (tests/own_network.sh) gets a
# network namespace of its own where the machine grants one, so that the
# windowed tests run side by side; where it does not (QB_OWN_NETWORK off: no
# `unshare --net`, as for a user without the right), the launcher is empty
# and those tests take turns with the rest.
if(NOT DEFINED QB_OWN_NETWORK)
  execute_process(COMMAND unshare --net ip link set lo up RESULT_VARIABLE qb_unshare_status
    OUTPUT_QUIET ERROR_QUIET)
  if(qb_unshare_status EQUAL 0)
    set(qb_own_network_default ON)
  else()
    set(qb_own_network_default OFF)
  endif()
  option(QB_OWN_NETWORK "Run the windowed tests in network namespaces of their own" ${qb_own_network_default})
endif()
if(QB_OWN_NETWORK)
  set(QB_OWN_NETWORK_LAUNCHER bash "${PROJECT_SOURCE_DIR}/tests/own_network.sh")
else()
  set(QB_OWN_NETWORK_LAUNCHER)
endif()

# qb_composes_window(<test>...)
#
# Tests that compose a window in the suite's own network take turns for the
# local API's port; qb_composes_window_apart(<test>...) names those started
# through QB_OWN_NETWORK_LAUNCHER, which take turns only where it is empty.
# They are the suite's longest tests, so they go first (a cost above every
# other test's): CTest then runs them beside the rest of the suite rather
# than after it. Each counts for one test: they wait on the program, its
# backend and the scheduler for most of their time (a fifth to a third of
# it on a core), unlike a drawing window test.
function(qb_composes_window)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK local_api_port COST 10000)
endfunction()

function(qb_composes_window_apart)
  if(QB_OWN_NETWORK)
    set_tests_properties(${ARGN} PROPERTIES COST 10000)
  else()
    qb_composes_window(${ARGN})
  endif()
endfunction()

# qb_tune_test_side()
#
# Called once every target is declared. The program keeps its build type
# (at -O1 in the test run's build, see QB_LIGHT_OPTIMISATION);
# what only the tests build is compiled for a short CI run instead:
# - the test executables (<name>_test) and everything under tests/ (the
#   fakes, drivers and gallery) without optimisation or debug information;
# - the test executables also in unity batches of 16 files, over one
#   precompiled header of GoogleTest/GMock, fmt and the standard library:
#   neighbouring test files instantiate mostly the same templates, so one
#   batch of 16 compiles in well under the time of two of 8. nlohmann/json
#   stays out of it: every unit the header went into would instantiate the
#   templates its inline functions use, seconds a unit, and few tests
#   include it;
# - the test executables and the programs under tests/ linked by lld (gold
#   where lld is missing): lld links them in under a quarter of the time of
#   the default linker, gold in under half;
# - benchmarks keep their optimisation (they time code of their own beside
#   the libraries') but not their debug information.
# All of them may leave fields out of designated initializers: their records
# name only the fields a case needs.
# The rules go by name and folder, so that new packages need no entry here.
function(qb_tune_test_side)
  # What decides the header's definitions; a target that uses the header
  # must have the same (GCC refuses it otherwise, with a warning).
  set(qb_test_pch_usage GTest::gmock fmt::fmt)
  set(qb_test_side_warnings -Wno-missing-field-initializers)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld qb_have_lld)
  if(qb_have_lld)
    set(qb_test_side_linker -fuse-ld=lld)
  else()
    set(qb_test_side_linker -fuse-ld=gold)
  endif()
  if(QB_BUILD_TESTS)
    qb_test_pch_target()
  endif()
  qb_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target STREQUAL qb_test_pch)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir "${PROJECT_SOURCE_DIR}" "${dir}")
    if(type STREQUAL EXECUTABLE AND target MATCHES "_test$")
      target_compile_options(${target} PRIVATE -O0 -g0 ${qb_test_side_warnings})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      target_precompile_headers(${target} REUSE_FROM qb_test_pch)
      target_link_libraries(${target} PRIVATE ${qb_test_pch_usage})
      target_link_options(${target} PRIVATE ${qb_test_side_linker})
    elseif(dir MATCHES "^tests/")
      target_compile_options(${target} PRIVATE -O0 -g0 ${qb_test_side_warnings})
      if(type STREQUAL EXECUTABLE)
        target_link_options(${target} PRIVATE ${qb_test_side_linker})
      endif()
    elseif(dir MATCHES "^bench(/|$)")
      target_compile_options(${target} PRIVATE -g0 ${qb_test_side_warnings})
    endif()
  endforeach()
endfunction()

# qb_tune_libraries()
#
# Called once every target is declared. The libraries compile in unity
# batches of 8 files, whatever the build type: most of a unit's time goes to
# the headers it shares with its neighbours (the standard library, fmt,
# nlohmann/json) and to the templates it instantiates from them, which a
# batch parses and compiles once. A file of a batch is not the unit's main
# file, so GCC would take the types it defines beside an anonymous
# namespace's for types of a header.
# A larger batch parses the shared headers fewer times still, but puts all of
# its files' file-local names into one scope; a package asks for one with
# qb_package's UNITY_BATCH_SIZE once its names are apart.
function(qb_tune_libraries)
  # The toolkit's SDL and OpenGL window sits in files of its own, which the
  # program leaves out so that a headless run never maps SDL or GL; the
  # toolkit's packages compile file by file, as its window's do.
  set(qb_libraries_apart qb_ui_toolkit_core qb_ui_toolkit_layout qb_ui_toolkit_text qb_ui_toolkit_frame
    qb_ui_toolkit_window)
  # What decides the libraries' header's definitions (see qb_tune_test_side).
  set(qb_library_pch_usage fmt::fmt)
  qb_library_pch_target("${qb_library_pch_usage}")
  qb_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL STATIC_LIBRARY AND NOT target IN_LIST qb_libraries_apart)
      get_target_property(batch ${target} QB_UNITY_BATCH_SIZE)
      if(NOT batch)
        set(batch 8)
      endif()
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      # The libraries under tests/ compile without optimisation, for which
      # the header would not serve (qb_tune_test_side).
      get_target_property(dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH dir "${PROJECT_SOURCE_DIR}" "${dir}")
      if(NOT dir MATCHES "^tests/")
        target_precompile_headers(${target} REUSE_FROM qb_library_pch)
        target_link_libraries(${target} PRIVATE ${qb_library_pch_usage})
      endif()
    endif()
  endforeach()
endfunction()

# The precompiled header the libraries share: the standard library and fmt,
# which a unit takes a second to parse and loads from here in a third of
# one. nlohmann/json stays out of it, as out of the tests' header.
function(qb_library_pch_target usage)
  set(source "${PROJECT_BINARY_DIR}/qb_library_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the libraries' precompiled header.\n")
  add_library(qb_library_pch OBJECT "${source}")
  target_compile_options(qb_library_pch PRIVATE -Wno-subobject-linkage)
  target_link_libraries(qb_library_pch PRIVATE ${usage})
  target_precompile_headers(qb_library_pch PRIVATE
    <algorithm> <chrono> <condition_variable> <expected> <filesystem> <functional> <future> <map> <memory>
    <mutex> <optional> <sstream> <string> <thread> <variant> <vector>
    <fmt/format.h>)
endfunction()

# The precompiled header the test executables share.
function(qb_test_pch_target)
  set(source "${PROJECT_BINARY_DIR}/qb_test_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the tests' precompiled header.\n")
  add_library(qb_test_pch OBJECT "${source}")
  target_compile_options(qb_test_pch PRIVATE -O0 -g0)
  target_link_libraries(qb_test_pch PRIVATE ${qb_test_pch_usage})
  target_precompile_headers(qb_test_pch PRIVATE
    <algorithm> <chrono> <condition_variable> <expected> <filesystem> <functional> <future> <map> <memory>
    <mutex> <optional> <sstream> <string> <thread> <variant> <vector>
    <fmt/format.h> <gmock/gmock.h> <gtest/gtest.h>)
endfunction()

# Every target declared in `dir` and the folders below it.
function(qb_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qb_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
