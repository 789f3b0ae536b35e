# JUCE's VST3 wrapper compiled from a copy that carries cmake/juce-patches/vst3-wrapper.patch (why:
# see the top of that file). The patch changes the wrapper and the framework's event conversions it
# includes (juce_VST3Common.h). At configure time both are copied into the build tree with LF line
# endings and patched there; the patched wrapper includes the patched header by a quoted name, which
# finds the copy next to it first. A translation unit of ours that includes the patched wrapper takes
# the place of JUCE's juce_audio_plugin_client_VST3.cpp in the wrapper's interface library.
# Include after juce_add_plugin.

set(_vessane_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper.patch")
# the files the patch changes, relative to JUCE's modules folder
set(_vessane_wrapper_files
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h)
set(_vessane_wrapper_jucecpp "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(_vessane_wrapper_dir "${PROJECT_BINARY_DIR}/juce-patched")
set(_vessane_wrapper_work "${_vessane_wrapper_dir}/work")
set(_vessane_wrapper_patched "${_vessane_wrapper_dir}/juce_VST3_Wrapper.cpp")
set(_vessane_wrapper_tu "${_vessane_wrapper_dir}/vessane_juce_audio_plugin_client_VST3.cpp")

if(NOT TARGET juce_audio_plugin_client_VST3)
    message(FATAL_ERROR "PatchedVst3Wrapper: JUCE's target juce_audio_plugin_client_VST3 is missing")
endif()
foreach(_vessane_file IN LISTS _vessane_wrapper_files)
    if(NOT EXISTS "${JUCE_MODULES_DIR}/${_vessane_file}")
        message(FATAL_ERROR "PatchedVst3Wrapper: ${JUCE_MODULES_DIR}/${_vessane_file} is missing")
    endif()
endforeach()

find_program(VESSANE_PATCH_PROGRAM patch)
if(NOT VESSANE_PATCH_PROGRAM)
    message(FATAL_ERROR "PatchedVst3Wrapper: the 'patch' program is missing (scripts/install-deps.sh installs it)")
endif()

# configure again when the patch or a file it changes changes
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vessane_wrapper_patch}")
foreach(_vessane_file IN LISTS _vessane_wrapper_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${_vessane_file}")
endforeach()

# fresh copies, patched in a work folder; the copies that are compiled are rewritten only when their
# text changes, so configuring again does not rebuild the wrapper
file(REMOVE_RECURSE "${_vessane_wrapper_work}")
foreach(_vessane_file IN LISTS _vessane_wrapper_files)
    file(READ "${JUCE_MODULES_DIR}/${_vessane_file}" _vessane_wrapper_text)
    string(REPLACE "\r\n" "\n" _vessane_wrapper_text "${_vessane_wrapper_text}")
    file(WRITE "${_vessane_wrapper_work}/${_vessane_file}" "${_vessane_wrapper_text}")
endforeach()
unset(_vessane_wrapper_text)

execute_process(
    COMMAND "${VESSANE_PATCH_PROGRAM}" --batch --forward -p1 -i "${_vessane_wrapper_patch}"
    WORKING_DIRECTORY "${_vessane_wrapper_work}"
    RESULT_VARIABLE _vessane_patch_result
    OUTPUT_VARIABLE _vessane_patch_output
    ERROR_VARIABLE _vessane_patch_output)
if(NOT _vessane_patch_result EQUAL 0)
    message(FATAL_ERROR "PatchedVst3Wrapper: ${_vessane_wrapper_patch} does not apply to "
        "${_vessane_wrapper_files} in ${JUCE_MODULES_DIR} (is this JUCE 7.0.5?):\n${_vessane_patch_output}")
endif()

# side by side, so that the wrapper's quoted include finds the patched header
foreach(_vessane_file IN LISTS _vessane_wrapper_files)
    get_filename_component(_vessane_name "${_vessane_file}" NAME)
    file(COPY_FILE "${_vessane_wrapper_work}/${_vessane_file}" "${_vessane_wrapper_dir}/${_vessane_name}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${_vessane_wrapper_work}")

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
