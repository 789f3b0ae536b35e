# JUCE's VST3 wrapper compiled from a copy that carries cmake/juce-patches/vst3-wrapper.patch (why:
# see the top of that file). The patch changes the wrapper and the framework's event conversions it
# includes (juce_VST3Common.h). At configure time both are copied into the build tree with LF line
# endings and patched there (cmake/JucePatch.cmake); the patched wrapper includes the patched header
# by a quoted name, which finds the copy next to it first. A translation unit of ours that includes
# the patched wrapper takes the place of JUCE's juce_audio_plugin_client_VST3.cpp in the wrapper's
# interface library.
# Include after juce_add_plugin.
include("${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake")

set(_vessane_wrapper_jucecpp "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(_vessane_wrapper_dir "${PROJECT_BINARY_DIR}/juce-patched")
set(_vessane_wrapper_patched "${_vessane_wrapper_dir}/juce_VST3_Wrapper.cpp")
set(_vessane_wrapper_tu "${_vessane_wrapper_dir}/vessane_juce_audio_plugin_client_VST3.cpp")

if(NOT TARGET juce_audio_plugin_client_VST3)
    message(FATAL_ERROR "PatchedVst3Wrapper: JUCE's target juce_audio_plugin_client_VST3 is missing")
endif()

vessane_patch_juce(PatchedVst3Wrapper
    PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper.patch"
    DESTINATION "${_vessane_wrapper_dir}"
    FILES
        juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        juce_audio_processors/format_types/juce_VST3Common.h)

file(CONFIGURE OUTPUT "${_vessane_wrapper_tu}" CONTENT
"// JUCE's VST3 wrapper with the project's patch (cmake/juce-patches/vst3-wrapper.patch),
// compiled in place of juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
#include \"${_vessane_wrapper_patched}\"
")

# the wrapper's own relative includes ("../utility/...") resolve from JUCE's VST3 folder
set_source_files_properties("${_vessane_wrapper_tu}" PROPERTIES
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")

get_target_property(_vessane_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND _vessane_wrapper_sources "${_vessane_wrapper_jucecpp}" _vessane_wrapper_index)
if(_vessane_wrapper_index EQUAL -1)
    message(FATAL_ERROR "PatchedVst3Wrapper: ${_vessane_wrapper_jucecpp} is not among the sources of "
        "juce_audio_plugin_client_VST3: ${_vessane_wrapper_sources}")
endif()
list(REMOVE_AT _vessane_wrapper_sources ${_vessane_wrapper_index})
list(INSERT _vessane_wrapper_sources ${_vessane_wrapper_index} "${_vessane_wrapper_tu}")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_vessane_wrapper_sources}")
