# Writes the ctest file of one GoogleTest program: one ctest test per test
# suite, running the suite's tests (each in its own process, see
# tests/support/TestMain.cpp). Run after the program is built:
#   cmake -D TEST_EXECUTABLE=<program> -D SUITES_FILE=<file> -D BIN_DIR=<dir>
#         -D SOURCE_DIR=<dir> -D LOAD_RECORD_LIB=<module> -D LOAD_RECORD_DIR=<dir>
#         -P ListTestSuites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "," listing "${listing}")
# What a suite took on a run of the whole set (tests/suite-costs.txt): ctest
# starts the suites that take longest first, so that none of them is left
# running alone at the end of a run, as happens on a first run, which has no
# figures of its own yet (ctest keeps those of every run it made in its
# build folder and goes by them from then on).
file(STRINGS "${SOURCE_DIR}/tests/suite-costs.txt" cost_lines REGEX "^[^#]")
foreach(cost_line IN LISTS cost_lines)
  if(cost_line MATCHES "^([^ ]+) +([0-9.]+)$")
    set("cost_of_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endif()
endforeach()
string(REPLACE "\n" ";" lines "${listing}")
# A ctest test is named after its program and suite ("watchlist/AlertText"):
# two programs may have suites of one name.
get_filename_component(program "${TEST_EXECUTABLE}" NAME)
string(REGEX REPLACE "^test_" "" program "${program}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin ("Suite." or "Suite/0.  # TypeParam = ...");
  # its tests' lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    # A stress suite takes half the run's slots (4 of 8; every slot of a
    # run of 4 or fewer) and the "stress" lock, so that one runs at a time
    # beside few other suites; its high COST puts the stress suites first,
    # where each takes the slots the one before it frees as it ends.
    set(serial "")
    set(cost "")
    if(suite MATCHES "Stress(/|$)")
      set(serial " PROCESSORS 4 RESOURCE_LOCK stress")
      set(cost " COST 10000")
    elseif(DEFINED "cost_of_${program}/${suite}")
      set(cost " COST ${cost_of_${program}/${suite}}")
    endif()
    # The suite's load record is named after it, '/' written as '%'.
    # The load record is an audit module; under one, the leak checker's
    # interception of __tls_get_addr reads dynamic TLS ranges wrongly and
    # its tracer can crash at exit, so that interception is switched off
    # for the suites (added to whatever sanitizer options the run gives).
    string(REPLACE "/" "%" record "${program}/${suite}")
    string(APPEND content
      "add_test([=[${program}/${suite}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${program}/${suite}]=] PROPERTIES TIMEOUT 1800${serial}${cost}"
      " ENVIRONMENT [=[TW_BIN_DIR=${BIN_DIR};TW_SOURCE_DIR=${SOURCE_DIR};"
      "LD_AUDIT=${LOAD_RECORD_LIB};TW_LOAD_RECORD=${LOAD_RECORD_DIR}/${record}]=]"
      " ENVIRONMENT_MODIFICATION [=[ASAN_OPTIONS=string_append::intercept_tls_get_addr=0]=])\n")
  endif()
endforeach()
file(WRITE "${SUITES_FILE}" "${content}")
file(MAKE_DIRECTORY "${LOAD_RECORD_DIR}")
