# The component framework with its painter hand-over (framework/) and the GPU objects with the
# component render pass (render/), their tests and benchmarks. Their test and benchmark files (the
# pattern below) build into programs of their own: the window tests need a private X server.
set(QZV_UI_FOUNDATION_FILES "/(Framework|Render|Gpu|FocusRing|GLFallback|Harness)[^/]*\\.cpp$")
file(GLOB QZV_UI_FOUNDATION_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/framework/*.cpp
                                                          ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp)
target_sources(qzv_ui PRIVATE ${QZV_UI_FOUNDATION_SOURCES})
# It asks JUCE's header for the X headers, which the precompiled one leaves out.
set_source_files_properties(framework/WYNWindowEvents.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
find_package(OpenGL REQUIRED)
target_link_libraries(qzv_ui PUBLIC qzv_processor OpenGL::GL)

if(QZV_BUILD_TESTS OR QZV_BUILD_BENCH)
  # Windows with an OpenGL context on a private Xvfb display, for tests and benchmarks.
  find_package(X11 REQUIRED)
  add_library(qzv_ui_gl_harness STATIC tests/harness/GLTestWindow.cpp tests/harness/XvfbDisplay.cpp
                                           tests/harness/MiniEditor.cpp)
  target_link_libraries(qzv_ui_gl_harness PUBLIC qzv_plugin_usage qzv_ui X11::X11)
  qzv_configure_target(qzv_ui_gl_harness)
  qzv_pch_candidate(qzv_ui_gl_harness)
  set(QZV_UI_GTEST_HARNESS ${CMAKE_CURRENT_SOURCE_DIR}/tests/harness/GuiEnvironment.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests/harness/GLFixture.cpp)
endif()

file(GLOB QZV_UI_FOUNDATION_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/Framework*.cpp
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests/Render*.cpp
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests/Gpu*.cpp
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests/FocusRing*.cpp
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests/Harness*.cpp)
qzv_add_test(qzv_ui_foundation_tests SOURCES ${QZV_UI_FOUNDATION_TESTS} ${QZV_UI_GTEST_HARNESS}
             DEPS qzv_ui_gl_harness TEST_PREFIX ui.)
if(TARGET qzv_ui_foundation_tests)
  # Text blocks draw with Debian's fonts under the product's file names (see tests/TestFonts.h).
  target_compile_definitions(qzv_ui_foundation_tests PRIVATE
    QZV_TEXT_FONT="${QZV_TEXT_FONT}" QZV_SECOND_FONT="${QZV_SECOND_FONT}"
    QZV_TEST_ASSETS_DIR="${CMAKE_CURRENT_BINARY_DIR}/foundation-test-assets")
endif()
# OpenGL below 3.2 (forced in the program itself): a process of its own.
qzv_add_test(qzv_ui_gl_fallback_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/GLFallbackTest.cpp
             ${QZV_UI_GTEST_HARNESS} DEPS qzv_ui_gl_harness TEST_PREFIX ui.)

qzv_add_bench(qzv_ui_render_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/RenderBench.cpp
              DEPS qzv_ui_gl_harness)
