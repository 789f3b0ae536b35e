# JUCE's XEmbedComponent, for the project's hosting library, compiled from a copy that carries
# cmake/juce-patches/xembed-hosting.patch (why: see the top of that file). The patch changes the
# component and the module's translation unit that includes it (juce_gui_extra.cpp); both are
# copied into the build tree with LF line endings and patched there (cmake/JucePatch.cmake), and the
# patched module is compiled in vessane_hosting. JUCE's own juce_gui_extra.cpp comes to the targets
# that link juce::juce_gui_extra through that interface library's sources; here it is marked a
# header, which keeps it out of every target this directory makes. Source file properties belong to
# the directory that sets them: the plug-in's shared code, made in the top directory, still
# compiles JUCE's module as it is.
# Include in the directory that makes vessane_hosting, after the target is made.
include("${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake")

set(_vessane_xembed_jucecpp "${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp")
set(_vessane_xembed_dir "${PROJECT_BINARY_DIR}/juce-patched-hosting")
set(_vessane_xembed_tu "${_vessane_xembed_dir}/juce_gui_extra.cpp")

foreach(_vessane_target IN ITEMS juce_gui_extra vessane_hosting)
    if(NOT TARGET ${_vessane_target})
        message(FATAL_ERROR "PatchedXEmbedHosting: the target ${_vessane_target} is missing")
    endif()
endforeach()
get_target_property(_vessane_xembed_sources juce_gui_extra INTERFACE_SOURCES)
if(NOT _vessane_xembed_jucecpp IN_LIST _vessane_xembed_sources)
    message(FATAL_ERROR "PatchedXEmbedHosting: ${_vessane_xembed_jucecpp} is not among the sources of "
        "juce_gui_extra: ${_vessane_xembed_sources}")
endif()

vessane_patch_juce(PatchedXEmbedHosting
    PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-patches/xembed-hosting.patch"
    DESTINATION "${_vessane_xembed_dir}"
    FILES
        juce_gui_extra/juce_gui_extra.cpp
        juce_gui_extra/native/juce_linux_XEmbedComponent.cpp)

set_source_files_properties("${_vessane_xembed_jucecpp}" PROPERTIES HEADER_FILE_ONLY ON)
target_sources(vessane_hosting PRIVATE "${_vessane_xembed_tu}")
# the module's own relative includes ("juce_gui_extra.h", "misc/...") resolve from JUCE's module folder
set_source_files_properties("${_vessane_xembed_tu}" PROPERTIES
    INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_gui_extra")
