# JUCE's VST3 wrapper compiled from a copy that carries cmake/juce-patches/vst3-state-trailer.patch
# (why: see the top of that file). At configure time the wrapper is copied into the build tree with
# LF line endings, patched there, and a translation unit of ours that includes the patched copy
# takes the place of JUCE's juce_audio_plugin_client_VST3.cpp in the wrapper's interface library.
# Include after juce_add_plugin.

set(_vessane_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-state-trailer.patch")
set(_vessane_wrapper_original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(_vessane_wrapper_jucecpp "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(_vessane_wrapper_dir "${PROJECT_BINARY_DIR}/juce-patched")
set(_vessane_wrapper_work "${_vessane_wrapper_dir}/work")
set(_vessane_wrapper_patched "${_vessane_wrapper_dir}/juce_VST3_Wrapper.cpp")
set(_vessane_wrapper_tu "${_vessane_wrapper_dir}/vessane_juce_audio_plugin_client_VST3.cpp")

if(NOT TARGET juce_audio_plugin_client_VST3)
    message(FATAL_ERROR "PatchedVst3Wrapper: JUCE's target juce_audio_plugin_client_VST3 is missing")
endif()
if(NOT EXISTS "${_vessane_wrapper_original}")
    message(FATAL_ERROR "PatchedVst3Wrapper: ${_vessane_wrapper_original} is missing")
endif()

find_program(VESSANE_PATCH_PROGRAM patch)
if(NOT VESSANE_PATCH_PROGRAM)
    message(FATAL_ERROR "PatchedVst3Wrapper: the 'patch' program is missing (scripts/install-deps.sh installs it)")
endif()

# configure again when the patch or the wrapper changes
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_vessane_wrapper_patch}" "${_vessane_wrapper_original}")

# a fresh copy, patched in a work folder; the copy that is compiled is rewritten only when its text
# changes, so configuring again does not rebuild the wrapper
file(REMOVE_RECURSE "${_vessane_wrapper_work}")
file(READ "${_vessane_wrapper_original}" _vessane_wrapper_text)
string(REPLACE "\r\n" "\n" _vessane_wrapper_text "${_vessane_wrapper_text}")
file(WRITE "${_vessane_wrapper_work}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" "${_vessane_wrapper_text}")
unset(_vessane_wrapper_text)

execute_process(
    COMMAND "${VESSANE_PATCH_PROGRAM}" --batch --forward -p1 -i "${_vessane_wrapper_patch}"
    WORKING_DIRECTORY "${_vessane_wrapper_work}"
    RESULT_VARIABLE _vessane_patch_result
    OUTPUT_VARIABLE _vessane_patch_output
    ERROR_VARIABLE _vessane_patch_output)
if(NOT _vessane_patch_result EQUAL 0)
    message(FATAL_ERROR "PatchedVst3Wrapper: ${_vessane_wrapper_patch} does not apply to "
        "${_vessane_wrapper_original} (is this JUCE 7.0.5?):\n${_vessane_patch_output}")
endif()

file(COPY_FILE "${_vessane_wrapper_work}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "${_vessane_wrapper_patched}" ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE "${_vessane_wrapper_work}")

file(CONFIGURE OUTPUT "${_vessane_wrapper_tu}" CONTENT
"// JUCE's VST3 wrapper with the project's patch (cmake/juce-patches/vst3-state-trailer.patch),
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
