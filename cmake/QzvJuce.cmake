# JUCE from Debian (7.0.5). The package's version check is exact, so no version is asked for.
find_package(JUCE CONFIG REQUIRED)

# Debian strips JUCE's bundled codecs; the audio-format readers link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZV_JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib)

# Settings shared by every JUCE-based target: no web view, no curl, no VST2 header, and no 2048
# MIDI-controller parameters in the VST3 wrapper (MIDI learn handles controllers itself).
set(QZV_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)

# JUCE's module sources compile inside each JUCE target with JUCE's own warnings; the project's
# warnings and -Werror apply to our sources only.
function(qzv_configure_juce_sources target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set_source_files_properties(${ARG_SOURCES} TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS "-isystem${JUCE_MODULES_DIR};${QZV_COMMON_OPTIONS};${QZV_WARNINGS}")
  qzv_apply_sanitizers(${target})
endfunction()

# Users of a JUCE static library (tests, tools) link <target>_usage beside it: the library's headers
# and settings as system headers, without compiling the JUCE modules a second time. The plug-in's
# format targets don't take it: their own format switches would clash with the library's.
function(qzv_export_juce_usage target)
  add_library(${target}_usage INTERFACE)
  target_include_directories(${target}_usage SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_usage INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${target}_usage INTERFACE ${target})
endfunction()
