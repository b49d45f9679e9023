# What the editor reads from files, carried inside each plug-in format so that a copied bundle
# finds it (platform/ResourceFolder.h): the two text fonts under the product's file names, the
# fonts' licences and the translations file. The VST3 keeps them in Contents/Resources, the LV2 bundle
# beside its binary, the Standalone beside its program.
set(QZV_BUNDLE_RESOURCES
  "${QZV_TEXT_FONT}|.textv.1"
  "${QZV_SECOND_FONT}|.text2v.1"
  "${PROJECT_SOURCE_DIR}/resources/fonts/licences/Inter.txt|licences/Inter.txt"
  "${PROJECT_SOURCE_DIR}/resources/fonts/licences/DejaVu.txt|licences/DejaVu.txt"
  # The translations file holds Chinese, Japanese and Korean outlines taken from this face.
  "${PROJECT_SOURCE_DIR}/resources/fonts/licences/WenQuanYiMicroHei.txt|licences/WenQuanYiMicroHei.txt"
  "${QZV_TRANSLATIONS_SOURCE}|0052_i18n.gz")

foreach(font IN ITEMS "${QZV_TEXT_FONT}" "${QZV_SECOND_FONT}")
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "${font} is missing: scripts/setup.sh installs Debian's fonts-inter-variable "
                        "and fonts-dejavu-core")
  endif()
endforeach()

# Copies are build outputs of their own: a changed source, or a deleted bundle, copies again
# without relinking the plug-in.
function(qzv_add_bundle_resources format folder)
  set(outputs)
  foreach(entry IN LISTS QZV_BUNDLE_RESOURCES)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 name)
    add_custom_command(OUTPUT "${folder}/${name}"
                       COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${folder}/${name}"
                       DEPENDS "${source}" VERBATIM)
    list(APPEND outputs "${folder}/${name}")
  endforeach()
  add_custom_target(qzv_plugin_${format}_resources DEPENDS ${outputs})
  add_dependencies(qzv_plugin_${format} qzv_plugin_${format}_resources)
endfunction()

# Where JUCE puts each format ("<artefacts>/$<CONFIG>/<format>/..."), as it lays it out.
get_target_property(QZV_PLUGIN_ARTEFACTS qzv_plugin LIBRARY_OUTPUT_DIRECTORY)
get_target_property(QZV_PLUGIN_PRODUCT qzv_plugin JUCE_PRODUCT_NAME)
if(TARGET qzv_plugin_VST3)
  qzv_add_bundle_resources(VST3 "${QZV_PLUGIN_ARTEFACTS}/VST3/${QZV_PLUGIN_PRODUCT}.vst3/Contents/Resources")
endif()
if(TARGET qzv_plugin_LV2)
  qzv_add_bundle_resources(LV2 "${QZV_PLUGIN_ARTEFACTS}/LV2/${QZV_PLUGIN_PRODUCT}.lv2")
endif()
if(TARGET qzv_plugin_Standalone)
  qzv_add_bundle_resources(Standalone "${QZV_PLUGIN_ARTEFACTS}/Standalone")
endif()
