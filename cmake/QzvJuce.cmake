# JUCE from Debian (7.0.5). The package's version check is exact, so no version is asked for.
find_package(JUCE CONFIG REQUIRED)

# Debian strips JUCE's bundled codecs; the audio-format readers link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZV_JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib)

# Settings shared by every JUCE-based target: no web view, no curl, no VST2 header.
set(QZV_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)

# JUCE's plug-in message thread on Linux (juce_LinuxMessageThread.h), which runs whenever the host
# drives no event loop of ours (no editor open): it polled for messages every millisecond, a
# thousand wake-ups a second in every host process that loads the plug-in (3 % of a core on a
# virtual machine), and its name is too long for Linux to take, so it showed as an unnamed thread.
# Our copy of the header waits 8 ms between polls while nothing is pending (a message, such as the
# parameter manager's 30 ms timer, then waits at most that long; a busy queue is still emptied at
# once) and names the thread after what it does. JUCE's own blocking wait holds the run loop's lock
# for its whole timeout, which would stall a host attaching an editor, so the poll stays. The VST3
# wrapper's copy and the LV2 client's copy include it; the configuration fails if JUCE's text
# changes.
function(qzv_quiet_plugin_message_thread)
  set(header ${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h)
  file(READ ${header} text)
  set(unnamed "MessageThread() : Thread (\"JUCE Plugin Message Thread\")")
  set(named "MessageThread() : Thread (\"KL52 messages\")")
  set(eager "                Thread::sleep (1)")
  set(calm "                Thread::sleep (8)")
  foreach(edit IN ITEMS named calm)
    set(old "${unnamed}")
    if(edit STREQUAL "calm")
      set(old "${eager}")
    endif()
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "JUCE's plug-in message thread no longer reads as expected (${edit}): "
                          "look at qzv_quiet_plugin_message_thread in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${old}" "${${edit}}" text "${text}")
  endforeach()
  set(QZV_JUCE_MESSAGE_THREAD ${CMAKE_BINARY_DIR}/juce_patched/juce_LinuxMessageThread.h PARENT_SCOPE)
  set(copy ${CMAKE_BINARY_DIR}/juce_patched/juce_LinuxMessageThread.h)
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})

  # The LV2 client reads it through a copy of its own.
  set(client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2)
  file(READ ${client_dir}/juce_LV2_Client.cpp client)
  set(included "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>")
  string(FIND "${client}" "${included}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE's LV2 client no longer reads as expected (message thread): "
                        "look at qzv_quiet_plugin_message_thread in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endif()
  string(REPLACE "${included}" "#include \"${copy}\"" client "${client}")
  set(client_copy ${CMAKE_BINARY_DIR}/juce_patched/juce_LV2_Client.cpp)
  file(WRITE ${client_copy}.new "${client}")
  configure_file(${client_copy}.new ${client_copy} COPYONLY)
  set(entry ${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_LV2.cpp)
  file(WRITE ${entry}.new "#include \"${client_copy}\"\n")
  configure_file(${entry}.new ${entry} COPYONLY)
  get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
  set_target_properties(juce_audio_plugin_client_LV2 PROPERTIES INTERFACE_SOURCES "${sources};${entry}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${client_dir}/juce_LV2_Client.cpp)
endfunction()
qzv_quiet_plugin_message_thread()

# A VST3 host delivers controllers, channel pressure and pitch bend only as changes of parameters
# the plug-in assigns to them (IMidiMapping); MIDI learn needs them. JUCE's VST3 wrapper makes one
# such parameter per channel and controller (JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS, on by
# default for a plug-in that takes MIDI) and turns their changes back into MIDI, but offers all
# 2080 to hosts beside the plug-in's own. Our copy of the wrapper marks them hidden, which hosts
# take as "never show, never automate": hosts keep seeing the 71 parameters and Bypass. It also
# answers a host that asks for a channel or controller number beyond the table (newer hosts ask
# for 130 and up, program change and poly pressure) with "no assignment" instead of reading past
# it. And it marks the discrete parameters of more than two values as lists (kIsList), which
# hosts show as the choices they are rather than as sliders over 0..1 (two-valued ones are
# switches, which hosts show as such from their one step). Each edit fails the configuration when
# the wrapper's text changes, so a newer JUCE is looked at again.
function(qzv_hide_vst3_midi_mapping_parameters)
  set(wrapper_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3)
  file(READ ${wrapper_dir}/juce_VST3_Wrapper.cpp text)
  set(unhidden "static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset, nullptr, 0, 0,\n                                         0, Vst::kRootUnitId));")
  set(hidden "static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset, nullptr, 0, 0,\n                                         Vst::ParameterInfo::kIsHidden, Vst::kRootUnitId));")
  set(unchecked "        resultID = midiControllerToParameter[channel][midiControllerNumber];\n")
  set(checked "        if (! isPositiveAndBelow ((int) channel, (int) numMIDIChannels)\n            || ! isPositiveAndBelow ((int) midiControllerNumber, (int) Vst::kCountCtrlNumber))\n            return kResultFalse;\n\n${unchecked}")
  set(unlisted "info.flags = param.isAutomatable() ? Vst::ParameterInfo::kCanAutomate : 0;")
  set(listed "${unlisted} if (param.isDiscrete() && param.getNumSteps() > 2) info.flags |= Vst::ParameterInfo::kIsList;")
  foreach(edit IN ITEMS hidden checked listed)
    set(old "${unhidden}")
    if(edit STREQUAL "checked")
      set(old "${unchecked}")
    elseif(edit STREQUAL "listed")
      set(old "${unlisted}")
    endif()
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "JUCE's VST3 wrapper no longer reads as expected (${edit}): "
                          "look at qzv_hide_vst3_midi_mapping_parameters in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${old}" "${${edit}}" text "${text}")
  endforeach()
  # The quieter message thread (qzv_quiet_plugin_message_thread).
  set(thread_include "#include \"../utility/juce_LinuxMessageThread.h\"")
  string(FIND "${text}" "${thread_include}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper no longer reads as expected (message thread): "
                        "look at qzv_hide_vst3_midi_mapping_parameters in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endif()
  string(REPLACE "${thread_include}" "#include \"${QZV_JUCE_MESSAGE_THREAD}\"" text "${text}")
  # The copy lives elsewhere: its own relative includes point back into the module.
  string(REPLACE "#include \"../utility/" "#include \"${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/" text "${text}")
  # The wrapper's buffer mapping copied each input bus's channel mapping (which holds a vector) by
  # value in every block: an allocation and a free on the audio thread. Its header, which only the
  # wrapper includes in the plug-in, is read through our copy, where the mapping is referred to.
  set(common_dir ${JUCE_MODULES_DIR}/juce_audio_processors/format_types)
  file(READ ${common_dir}/juce_VST3Common.h common)
  set(copied "            const auto mapping = map[busIndex];\n")
  set(referred "            const auto& mapping = map[busIndex];\n")
  string(FIND "${common}" "${copied}" at)
  set(common_include "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
  string(FIND "${text}" "${common_include}" included)
  if(at EQUAL -1 OR included EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 buffer mapping no longer reads as expected (mapping): "
                        "look at qzv_hide_vst3_midi_mapping_parameters in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endif()
  string(REPLACE "${copied}" "${referred}" common "${common}")
  set(common_copy ${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_VST3Common.h)
  file(WRITE ${common_copy}.new "${common}")
  configure_file(${common_copy}.new ${common_copy} COPYONLY)
  string(REPLACE "${common_include}" "#include \"${common_copy}\"" text "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${common_dir}/juce_VST3Common.h)
  set(copy ${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_audio_plugin_client_VST3.cpp)
  # Written only when it differs, so that configuring again rebuilds nothing.
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
  get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
  set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources};${copy}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wrapper_dir}/juce_VST3_Wrapper.cpp)
endfunction()
qzv_hide_vst3_midi_mapping_parameters()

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
