# tw_glob_library(<target> <dir>... [EXCLUDE <file>...] LINK <libs>...)
# A static library of every .cpp in the given folders, so adding a source file
# needs no build edit. Folders without sources yield an INTERFACE target that
# still carries the include path and links, so dependants build either way.
function(tw_glob_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINK" ${ARGN})
  set(sources)
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(x ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${x}$")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# tw_test_suite(<name> LINK <libs>...): one GoogleTest program of every .cpp
# in the calling folder. Each test suite (the tests of one fixture) is one
# ctest test; the program runs each of its tests in a process of its own with
# its own TIDEWELL_HOME, so registry, logs and locks never leak between tests
# (tests/support/TestMain.cpp), at far less cost than a ctest test per test.
# A test that runs longer than 120 seconds is stopped and fails.
#
# Its sources are compiled in batches like every target's (TW_UNITY_BUILD):
# names a test file keeps to itself (an anonymous namespace) must differ from
# those of the other files of its folder.
#
# Each suite runs with the load record (tests/support/LoadRecord.c): the
# programs and libraries its processes load are listed in
# Testing/loads/<program>%<suite>, so that scripts/pick-tests can tell which
# suites a rebuilt program reaches.
#
# A suite named ...Stress loads the machine by itself (hundreds of
# connections or threads at once, a flood of requests): ctest runs one at a
# time, first, with half the run's slots, so that a parallel run neither
# starves it nor is slowed by it, and no core waits idle while it runs.
function(tw_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock tw_test_support)
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  add_dependencies(${name} tw_load_record)
  # The suites file is written after each link; a change to its writer relinks.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D SUITES_FILE=${suites_file}
            -D BIN_DIR=${CMAKE_BINARY_DIR}/bin -D SOURCE_DIR=${CMAKE_SOURCE_DIR}
            -D LOAD_RECORD_LIB=$<TARGET_FILE:tw_load_record> -D LOAD_RECORD_DIR=${CMAKE_BINARY_DIR}/Testing/loads
            -P ${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake
    BYPRODUCTS ${suites_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${suites_file}\")\n  include(\"${suites_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Precompiled headers. The outside headers every unit parses (the standard
# library, fmt and spdlog, Qt Widgets, GoogleTest) are compiled once per kind
# of target instead of once per source file. A kind is what a target links,
# directly or through our libraries: the headers of a library it does not
# link stay out, since their macros and defines would not match.
set(TW_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
    <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <unordered_map> <utility> <vector>)
set(TW_PCH_fmt <fmt/format.h>)
set(TW_PCH_spdlog <fmt/format.h> <spdlog/spdlog.h>)
set(TW_PCH_qt <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFontMetrics> <QGridLayout> <QGroupBox>
    <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QPixmap>
    <QPlainTextEdit> <QPointer> <QPushButton> <QRadioButton> <QScrollBar> <QTimer> <QVBoxLayout> <QWidget>)
set(TW_PCH_gtest <gtest/gtest.h>)
# The outside library each kind stands for, in the order the kind's name lists them.
set(TW_PCH_KINDS gtest qt spdlog fmt)
set(TW_PCH_LINK_gtest GTest::gtest)
set(TW_PCH_LINK_qt Qt6::Widgets)
set(TW_PCH_LINK_spdlog spdlog::spdlog)
set(TW_PCH_LINK_fmt fmt::fmt)
# Qt is found by the folders that use it; the host of its kind finds it again.
set(TW_PCH_FIND_qt Qt6 COMPONENTS Widgets)

# Every target defined in dir and the folders below it.
function(_tw_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _tw_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The libraries target links, itself or through the project's own libraries.
function(_tw_links_of target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(lib ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib IN_LIST seen OR lib MATCHES "^\\$<")
        continue()
      endif()
      list(APPEND seen ${lib})
      # Outside libraries found in a subfolder are not visible here, but
      # their names are all that is needed of them.
      if(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          list(APPEND queue ${lib})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tw_precompile_headers(): gives every target built from sources the
# precompiled headers of its kind. Called once, after every folder is added,
# so each program, library and test suite takes part without a line of its
# own. The targets of one kind (and one form: program or library, which
# compile position-independent code differently) share one precompiled
# header, made by a small host target of that kind. A target with compile
# options of its own (the fuzz targets) has none.
#
# The header itself is made without ccache: it names the files it was made
# from by their full paths, so a copy from the cache made in another clone
# would point into that clone. Without time stamps in it, the same clone
# makes the same header again, and the units using it (hashed with it) are
# found in the cache after the build folder was removed.
function(tw_precompile_headers)
  if(NOT TW_PRECOMPILE_HEADERS)
    return()
  endif()
  _tw_targets_below(${CMAKE_SOURCE_DIR} targets)
  get_directory_property(common_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  set(host_dir ${CMAKE_BINARY_DIR}/pch)
  file(WRITE ${host_dir}/library.cpp "// The host of a shared precompiled header: nothing of its own.\n")
  file(WRITE ${host_dir}/program.cpp "int main() { return 0; }\n")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR t MATCHES "^tw_pch_")
      continue()
    endif()
    _tw_links_of(${t} links)
    set(kind)
    set(headers ${TW_PCH_STD})
    set(kind_links)
    foreach(k ${TW_PCH_KINDS})
      if(TW_PCH_LINK_${k} IN_LIST links AND NOT (k STREQUAL "fmt" AND "spdlog" IN_LIST kind))
        list(APPEND kind ${k})
        list(APPEND headers ${TW_PCH_${k}})
        list(APPEND kind_links ${TW_PCH_LINK_${k}})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT "${options}" STREQUAL "${common_options}")
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      set(form program)
    else()
      set(form library)
    endif()
    list(JOIN kind "_" kind_name)
    set(host tw_pch_${form}_std)
    if(kind_name)
      string(APPEND host _${kind_name})
    endif()
    if(NOT TARGET ${host})
      if(form STREQUAL "program")
        add_executable(${host} ${host_dir}/program.cpp)
        set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${host_dir})
      else()
        add_library(${host} STATIC ${host_dir}/library.cpp)
      endif()
      foreach(k ${kind})
        if(NOT TARGET ${TW_PCH_LINK_${k}} AND TW_PCH_FIND_${k})
          find_package(${TW_PCH_FIND_${k}} REQUIRED)
        endif()
      endforeach()
      target_link_libraries(${host} PRIVATE ${kind_links})
      target_precompile_headers(${host} PRIVATE ${headers})
      set_target_properties(${host} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${host} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()

# tw_version_block(<target> DESCRIPTION <text> [VERSION <a.b.c.d>]): gives a
# program its version block, the texts a person (or Diagnostics) reads to
# learn what a file is: FileVersion, ProductVersion, CompanyName,
# ProductName, FileDescription, InternalName, LegalCopyright and
# OriginalFileName, with the 52-byte fixed record and one translation
# (English, Unicode code page). They travel inside the executable as an ELF
# note named "Tidewell" of type 1 in the section ".note.tidewell.version";
# platform/VersionResource.h reads it back. The layout of the note's
# descriptor: the fixed record (13 little-endian 32-bit words), the
# translation (language, then code page, 16 bits each), then name and value
# pairs, each text ending in a NUL byte, closed by an empty name.
function(tw_version_block target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(GET parts 0 v0)
  list(GET parts 1 v1)
  list(GET parts 2 v2)
  list(GET parts 3 v3)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(texts
    "CompanyName" "Korvex"
    "FileDescription" "${ARG_DESCRIPTION}"
    "FileVersion" "${v0}.${v1}.${v2}.${v3}"
    "InternalName" "${output_name}"
    "LegalCopyright" "Copyright (C) Korvex"
    "OriginalFileName" "${output_name}"
    "ProductName" "Tidewell"
    "ProductVersion" "${v0}.${v1}.${v2}.${v3}")
  set(literal "")
  foreach(t IN LISTS texts)
    string(REPLACE "\\" "\\\\" t "${t}")
    string(REPLACE "\"" "\\\"" t "${t}")
    string(APPEND literal "\"${t}\\0\"\n        ")
  endforeach()
  set(source ${CMAKE_BINARY_DIR}/version_blocks/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [=[
// Generated by tw_version_block for @target@: the program's version block.
#include <cstdint>

namespace {

constexpr uint32_t kMs = (@v0@u << 16) | @v1@u;
constexpr uint32_t kLs = (@v2@u << 16) | @v3@u;

struct sVersionNote {
    uint32_t nameSize;
    uint32_t descriptorSize;
    uint32_t type;
    char name[12];
    struct {
        uint32_t fixed[13];
        uint16_t language;
        uint16_t codePage;
        char texts[sizeof(@literal@"")];
    } descriptor;
};

} // namespace

// Not instrumented: a sanitizer's padding around it would break the note
// (GCC leaves variables of a section of their own alone by itself).
#if defined(__clang__)
#define TW_VERSION_NOTE_PLAIN __attribute__((no_sanitize("address")))
#else
#define TW_VERSION_NOTE_PLAIN
#endif
extern "C" __attribute__((used, section(".note.tidewell.version"), aligned(4))) TW_VERSION_NOTE_PLAIN
const sVersionNote tidewell_version_note = {
    9, sizeof(sVersionNote::descriptor), 1, "Tidewell",
    {{0xFEEF04BDu, 0x00010000u, kMs, kLs, kMs, kLs, 0x3Fu, 0u, 0u, 1u, 0u, 0u, 0u}, 0x0409, 0x04B0,
     @literal@""}};
]=])
  target_sources(${target} PRIVATE ${source})
endfunction()

# Every Tidewell program that exists gets its version block, with the
# description people see for it. Called once, after every folder is added.
function(tw_version_blocks)
  set(programs
    twconnect "Tidewell Connection Manager"
    TWWatchlist "Tidewell Watchlist"
    TWTimeAndSales "Tidewell Time and Sales"
    TWCharts "Tidewell Charts"
    TWOptionChains "Tidewell Option Chains"
    TWMarketDepth "Tidewell Market Depth"
    DUVazu "Tidewell News"
    TWScans "Tidewell Market Scans"
    TWSnapQuote "Tidewell Snapshot Quote"
    Diagnostics "Tidewell Diagnostics Utility")
  list(LENGTH programs n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET programs ${i} program)
    list(GET programs ${j} description)
    if(TARGET ${program})
      tw_version_block(${program} DESCRIPTION "${description}")
    endif()
  endforeach()
endfunction()
