# Helpers that build the project's libraries against JUCE's module headers.

# The definitions JUCE's headers read for the build type, as its own targets set them.
set(VESSANE_BUILD_TYPE_DEFINITIONS "$<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>")

# juce_core and juce_audio_basics compiled on their own: what the engine's tests and benchmarks link
# in place of the plug-in's shared code.
add_library(vessane_juce_audio_basics STATIC EXCLUDE_FROM_ALL)
target_link_libraries(vessane_juce_audio_basics
    PRIVATE juce::juce_audio_basics
    PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(vessane_juce_audio_basics PUBLIC ${VESSANE_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1
    JUCE_MODULE_AVAILABLE_juce_core=1 JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    ${VESSANE_BUILD_TYPE_DEFINITIONS})
target_include_directories(vessane_juce_audio_basics PUBLIC ${JUCE_MODULES_DIR})

# vessane_add_library(<name> <folder> ENGINE|PLUGIN)
# ENGINE: JUCE's core and audio-basics headers only, no plug-in client.
# PLUGIN: the headers and definitions of the plug-in's shared code.
function(vessane_add_library name folder kind)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    if(NOT sources)
        set(sources "${CMAKE_CURRENT_SOURCE_DIR}/cmake/Empty.cpp")
    endif()
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src" ${JUCE_MODULES_DIR})
    target_link_libraries(${name} PRIVATE juce::juce_recommended_config_flags)
    if(kind STREQUAL "ENGINE")
        # private: whoever links the engine brings JUCE's code and definitions of its own
        target_compile_definitions(${name} PRIVATE
            $<TARGET_PROPERTY:vessane_juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>)
    else()
        target_compile_definitions(${name} PUBLIC
            $<TARGET_PROPERTY:VessaneTirel,INTERFACE_COMPILE_DEFINITIONS>
            JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
            ${VESSANE_BUILD_TYPE_DEFINITIONS})
        target_include_directories(${name} PUBLIC
            "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
        # the JUCE code these libraries call is in the plug-in's shared code, which in turn calls
        # createPluginFilter: a cycle of static libraries that the linker resolves by repetition
        target_link_libraries(${name} INTERFACE VessaneTirel)
    endif()
endfunction()
