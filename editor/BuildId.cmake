# The build identifier the diagnostics report: the commit the program is built from (seven
# hexadecimal digits), read when the project is configured; a tree outside git reports zeros.
# Only the diagnostics' source sees it, so a new commit recompiles that one file.
find_package(Git QUIET)
set(QZV_BUILD_ID "0000000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE qzv_git_head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE qzv_git_result)
  if(qzv_git_result EQUAL 0 AND qzv_git_head MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${qzv_git_head}" 0 7 QZV_BUILD_ID)
  endif()
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/WYNDiagnosticReport.cpp TARGET_DIRECTORY qzv_editor
             APPEND PROPERTY COMPILE_DEFINITIONS QZV_BUILD_ID="${QZV_BUILD_ID}")
