# What only the Windows module needs (scripts/windows/build.sh configures this build): the image
# codecs that Debian's JUCE leaves out, expat, and the module's version resource.

set(VESSANE_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build-windows-deps/prefix" CACHE PATH
    "Prefix of the cross-built libjpeg, libpng and expat (scripts/windows/build-codecs.sh)")
set(codec_libs "${VESSANE_WINDOWS_DEPS}/lib/libpng16.a" "${VESSANE_WINDOWS_DEPS}/lib/libjpeg.a")
set(expat_lib "${VESSANE_WINDOWS_DEPS}/lib/libexpat.a")
foreach(lib IN LISTS codec_libs expat_lib)
    if(NOT EXISTS "${lib}")
        message(FATAL_ERROR "${lib} is missing: run scripts/windows/build-codecs.sh first")
    endif()
endforeach()

# JUCE's graphics module code is compiled into the plug-in's shared code
target_include_directories(VessaneTirel PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/jpeg-shim" "${VESSANE_WINDOWS_DEPS}/include")
# zlib after libpng, which calls it
target_link_libraries(VessaneTirel PRIVATE ${codec_libs} z)

# the reader of XML from outside: expat as a static library (XML_STATIC: no DLL imports)
target_link_libraries(vessane_expat INTERFACE "${expat_lib}")
target_include_directories(vessane_expat INTERFACE "${VESSANE_WINDOWS_DEPS}/include")
target_compile_definitions(vessane_expat INTERFACE XML_STATIC)

# JUCE 7.0.5 gives plug-ins no version resource; generate the one it gives applications, with the
# same tool from the same identity (company, plug-in name, version).
get_target_property(generated_dir VessaneTirel JUCE_GENERATED_SOURCES_DIRECTORY)
get_target_property(info_file VessaneTirel JUCE_INFO_FILE)
set(version_rc "${generated_dir}/VersionInfo.rc")
add_custom_command(OUTPUT "${version_rc}"
    COMMAND juce::juceaide rcfile "${info_file}" "${version_rc}"
    DEPENDS "${info_file}"
    VERBATIM)
target_sources(VessaneTirel_VST3 PRIVATE "${version_rc}")

# The editor's typeface, carried in the module: Windows' default sans-serif face (Verdana) has
# neither star of the preset browser, and Wine has none of Windows' faces. DejaVu Sans is the face
# the Linux build draws with (fonts-dejavu-core); the editor registers it when it opens.
set(editor_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS "${editor_font}")
    message(FATAL_ERROR "${editor_font} is missing (apt-get install fonts-dejavu-core)")
endif()
juce_add_binary_data(vessane_editor_font HEADER_NAME EditorFont.h NAMESPACE EditorFont SOURCES "${editor_font}")
target_link_libraries(vessane_editor PRIVATE vessane_editor_font)
