# Read by cpack before it makes the Debian package (the generated
# DependsConfig.cmake sets tw_packaged_binaries and tw_depends_work): the
# package's Depends field, from what the packaged programs and library link,
# as dpkg-shlibdeps reads it.
find_program(TW_SHLIBDEPS dpkg-shlibdeps REQUIRED)
file(REMOVE_RECURSE "${tw_depends_work}")
# dpkg-shlibdeps runs in a source tree: an empty debian/control is enough.
file(WRITE "${tw_depends_work}/debian/control" "")
execute_process(COMMAND "${TW_SHLIBDEPS}" -O ${tw_packaged_binaries}
  WORKING_DIRECTORY "${tw_depends_work}"
  OUTPUT_VARIABLE tw_shlibdeps RESULT_VARIABLE tw_shlibdeps_status ERROR_VARIABLE tw_shlibdeps_errors)
if(NOT tw_shlibdeps_status EQUAL 0 OR NOT tw_shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${tw_shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
