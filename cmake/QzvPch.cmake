# Precompiled JUCE headers (and GoogleTest's, for test programs).
#
# A source of the toolkit, the controls or the editor spends about half its compile parsing JUCE's
# module headers, and does so again in every file: two precompiled headers serve every target
# that builds against the plug-in's JUCE. Libraries and test programs each have their own (one is
# position-independent code, the other a position-independent executable, and GCC takes a
# precompiled header only where such flags match). -Winvalid-pch (with -Werror) stops the build
# where a target's settings would make GCC ignore it, so a saving can't vanish silently.
#
# Optimised builds only: GCC 12 does not treat the standard library's headers as system headers
# for the warnings it makes after inlining when they come from a precompiled header, and under the
# sanitizers its false "may be used uninitialized" in std::function (through std::regex) stopped
# the build. The sanitizer builds now leave that warning out (cmake/QzvTargets.cmake); precompiled
# headers there have not been tried again since.
#
# With ccache the files that use them are cached when its "pch_defines,time_macros" sloppiness is
# set (scripts/test.sh sets it); without, they are compiled each time, correctly.
option(QZV_PCH "Precompile JUCE's and GoogleTest's headers for the targets that use them" ON)

set(QZV_PCH_HEADERS
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_processors/juce_audio_processors.h>
  <juce_opengl/juce_opengl.h>)

# Targets that may take them: qzv_add_library, qzv_add_test and qzv_add_rt_test record theirs, other
# CMakeLists add theirs with qzv_pch_candidate. Those that link the plug-in library take them; JUCE
# marks one that compiles against its JUCE without linking it.
function(qzv_pch_candidate target)
  set_property(GLOBAL APPEND PROPERTY QZV_PCH_CANDIDATES ${target})
  if("JUCE" IN_LIST ARGN)
    set_property(GLOBAL APPEND PROPERTY QZV_PCH_JUCE_TARGETS ${target})
  endif()
endfunction()

# True when target links the plug-in library, directly or through others.
function(qzv_links_plugin target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "qzv_plugin")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      if(NOT link MATCHES "^\\$<" AND TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Called once every target is defined (end of the top-level CMakeLists).
function(qzv_precompile_juce_headers)
  if(NOT QZV_PCH OR NOT TARGET qzv_plugin OR QZV_SANITIZE OR QZV_TSAN)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/qzv_pch/Empty.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled headers' own target compiles nothing else.\n")
  # Libraries: position-independent code.
  add_library(qzv_pch_library OBJECT ${stub})
  set(hosts qzv_pch_library)
  # Test programs (the only executables among the candidates): position-independent executables'
  # code, with GoogleTest. A build without tests has neither.
  if(QZV_BUILD_TESTS)
    add_library(qzv_pch_tests OBJECT ${stub})
    set_target_properties(qzv_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(qzv_pch_tests PRIVATE -fPIE)
    target_link_libraries(qzv_pch_tests PRIVATE GTest::gtest)
    target_precompile_headers(qzv_pch_tests PRIVATE ${QZV_PCH_HEADERS} <gtest/gtest.h>)
    list(APPEND hosts qzv_pch_tests)
  endif()
  foreach(host IN LISTS hosts)
    # The plug-in's JUCE settings as its libraries take them: linking it would make a cycle of the
    # libraries it links.
    target_include_directories(${host} SYSTEM PRIVATE $<TARGET_PROPERTY:qzv_plugin,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${host} PRIVATE $<TARGET_PROPERTY:qzv_plugin,COMPILE_DEFINITIONS>)
    qzv_configure_target(${host})
    target_compile_options(${host} PRIVATE -Winvalid-pch)
  endforeach()
  target_precompile_headers(qzv_pch_library PRIVATE ${QZV_PCH_HEADERS})

  get_property(candidates GLOBAL PROPERTY QZV_PCH_CANDIDATES)
  get_property(marked GLOBAL PROPERTY QZV_PCH_JUCE_TARGETS)
  foreach(target IN LISTS candidates)
    qzv_links_plugin(${target} juce)
    if(NOT juce AND NOT target IN_LIST marked)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM qzv_pch_tests)
    else()
      target_precompile_headers(${target} REUSE_FROM qzv_pch_library)
    endif()
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endforeach()
endfunction()
