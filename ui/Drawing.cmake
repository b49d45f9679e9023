# The drawing description (drawing/): its reader, the drawn elements, the translations merge and
# the layout component. Its tests and benchmark (the pattern below) build into programs of their
# own, so `ctest -R ui.drawing` runs them alone.
set(QZV_UI_DRAWING_FILES "/(Drawing|Layout|Translations)[^/]*\\.cpp$")
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
target_link_libraries(qzv_ui PUBLIC nlohmann_json::nlohmann_json PRIVATE ZLIB::ZLIB)

# The translations file travels in the plug-in's bundle (BundleResources.cmake);
# QZV_TRANSLATIONS_FILE in the environment overrides where it is looked for.
set(QZV_TRANSLATIONS_SOURCE ${PROJECT_SOURCE_DIR}/resources/drawing/0052_i18n.gz)

file(GLOB QZV_UI_DRAWING_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/Drawing*.cpp
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/Layout*.cpp
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/Translations*.cpp)
qzv_add_test(qzv_ui_drawing_tests SOURCES ${QZV_UI_DRAWING_TESTS} DEPS qzv_plugin_usage qzv_ui
             TEST_PREFIX ui.drawing. TIMEOUT 180 SANITIZER_TIMEOUT 400)
if(TARGET qzv_ui_drawing_tests)
  target_compile_definitions(qzv_ui_drawing_tests PRIVATE
    QZV_DRAWING_TRANSLATIONS="${QZV_TRANSLATIONS_SOURCE}"
    QZV_DRAWING_PNG_DIR="${CMAKE_CURRENT_BINARY_DIR}/drawing-png")
endif()
qzv_add_bench(qzv_ui_drawing_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/DrawingBench.cpp
              DEPS qzv_plugin_usage qzv_ui)

# The drawing description is generated: the committed files must be what the generator makes.
if(QZV_BUILD_TESTS AND EXISTS /usr/bin/python3)
  add_test(NAME ui.drawing.DocumentMatchesItsGenerator
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/resources/drawing/make_drawing.py --check)
  # A script, not a program: the thread sanitizer run leaves it out.
  set_tests_properties(ui.drawing.DocumentMatchesItsGenerator PROPERTIES LABELS script)
endif()
