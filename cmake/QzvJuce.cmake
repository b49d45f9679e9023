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

# Our edits of JUCE's sources. Each replaces a text it expects, and fails the configuration when
# JUCE's text no longer holds it, so a newer JUCE is looked at again; `what` names the edit.
function(qzv_juce_edit var old new what)
  string(FIND "${${var}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE's ${what} no longer reads as expected: look at ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endif()
  string(REPLACE "${old}" "${new}" edited "${${var}}")
  set(${var} "${edited}" PARENT_SCOPE)
endfunction()

# Writes an edited copy only when it differs, so that configuring again rebuilds nothing.
function(qzv_juce_write_copy path text)
  file(WRITE ${path}.new "${text}")
  configure_file(${path}.new ${path} COPYONLY)
endfunction()

# A format's wrapper target compiles our copy in place of JUCE's source file of that name, and the
# configuration runs again when JUCE's original changes.
function(qzv_juce_use_copy format name copy original)
  get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
  string(REPLACE "." "\\." pattern "${name}")
  list(FILTER sources EXCLUDE REGEX "/${pattern}$")
  set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources};${copy}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
endfunction()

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
  qzv_juce_edit(text "MessageThread() : Thread (\"JUCE Plugin Message Thread\")"
                "MessageThread() : Thread (\"KL52 messages\")" "plug-in message thread (name)")
  qzv_juce_edit(text "                Thread::sleep (1)" "                Thread::sleep (8)"
                "plug-in message thread (wait)")
  set(copy ${CMAKE_BINARY_DIR}/juce_patched/juce_LinuxMessageThread.h)
  set(QZV_JUCE_MESSAGE_THREAD ${copy} PARENT_SCOPE)
  qzv_juce_write_copy(${copy} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})

  # The LV2 client reads it through a copy of its own.
  set(client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2)
  file(READ ${client_dir}/juce_LV2_Client.cpp client)
  qzv_juce_edit(client "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>"
                "#include \"${copy}\"" "LV2 client (message thread)")
  set(client_copy ${CMAKE_BINARY_DIR}/juce_patched/juce_LV2_Client.cpp)
  qzv_juce_write_copy(${client_copy} "${client}")
  set(entry ${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_LV2.cpp)
  qzv_juce_write_copy(${entry} "#include \"${client_copy}\"\n")
  qzv_juce_use_copy(LV2 juce_audio_plugin_client_LV2.cpp ${entry} ${client_dir}/juce_LV2_Client.cpp)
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
  qzv_juce_edit(text "${unhidden}" "${hidden}" "VST3 wrapper (hidden)")
  qzv_juce_edit(text "${unchecked}" "${checked}" "VST3 wrapper (checked)")
  qzv_juce_edit(text "${unlisted}" "${listed}" "VST3 wrapper (listed)")
  # The quieter message thread (qzv_quiet_plugin_message_thread).
  qzv_juce_edit(text "#include \"../utility/juce_LinuxMessageThread.h\"" "#include \"${QZV_JUCE_MESSAGE_THREAD}\""
                "VST3 wrapper (message thread)")
  # The copy lives elsewhere: its own relative includes point back into the module.
  string(REPLACE "#include \"../utility/" "#include \"${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/" text "${text}")
  # The wrapper's buffer mapping copied each input bus's channel mapping (which holds a vector) by
  # value in every block: an allocation and a free on the audio thread. Its header, which only the
  # wrapper includes in the plug-in, is read through our copy, where the mapping is referred to.
  set(common_dir ${JUCE_MODULES_DIR}/juce_audio_processors/format_types)
  file(READ ${common_dir}/juce_VST3Common.h common)
  qzv_juce_edit(common "            const auto mapping = map[busIndex];\n"
                "            const auto& mapping = map[busIndex];\n" "VST3 buffer mapping (mapping)")
  set(common_copy ${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_VST3Common.h)
  qzv_juce_write_copy(${common_copy} "${common}")
  qzv_juce_edit(text "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
                "#include \"${common_copy}\"" "VST3 wrapper (buffer mapping include)")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${common_dir}/juce_VST3Common.h)
  set(copy ${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_audio_plugin_client_VST3.cpp)
  qzv_juce_write_copy(${copy} "${text}")
  qzv_juce_use_copy(VST3 juce_audio_plugin_client_VST3.cpp ${copy} ${wrapper_dir}/juce_VST3_Wrapper.cpp)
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
