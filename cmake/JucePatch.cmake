# vessane_patch_juce(<caller> PATCH <patch file> DESTINATION <folder> FILES <paths...>)
#
# Copies the given files of JUCE's modules (paths relative to the modules folder) into <folder>
# with LF line endings, patched there with `patch --batch --forward -p1` as though from the modules
# folder, and placed side by side by their own names, so that a patched file includes another
# patched file by its quoted name. Configuring runs again when the patch or a file it changes
# changes; the patched copies are rewritten only when their text changes, so that configuring again
# does not rebuild what includes them. A patch that does not apply ends the configuration with
# patch's own report. <caller> names the file that asks, in the messages.
function(vessane_patch_juce caller)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PATCH;DESTINATION" "FILES")

    if(NOT arg_PATCH OR NOT arg_DESTINATION OR NOT arg_FILES)
        message(FATAL_ERROR "${caller}: vessane_patch_juce needs PATCH, DESTINATION and FILES")
    endif()
    set(names "")
    foreach(file IN LISTS arg_FILES)
        if(NOT EXISTS "${JUCE_MODULES_DIR}/${file}")
            message(FATAL_ERROR "${caller}: ${JUCE_MODULES_DIR}/${file} is missing")
        endif()
        get_filename_component(name "${file}" NAME)
        if(name IN_LIST names)
            message(FATAL_ERROR "${caller}: two of ${arg_FILES} are named ${name}; side by side, one would replace the other")
        endif()
        list(APPEND names "${name}")
    endforeach()

    find_program(VESSANE_PATCH_PROGRAM patch)
    if(NOT VESSANE_PATCH_PROGRAM)
        message(FATAL_ERROR "${caller}: the 'patch' program is missing (scripts/install-deps.sh installs it)")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_PATCH}")
    foreach(file IN LISTS arg_FILES)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${file}")
    endforeach()

    # fresh copies, patched in a work folder
    set(work "${arg_DESTINATION}/work")
    file(REMOVE_RECURSE "${work}")
    foreach(file IN LISTS arg_FILES)
        file(READ "${JUCE_MODULES_DIR}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${work}/${file}" "${text}")
    endforeach()

    execute_process(
        COMMAND "${VESSANE_PATCH_PROGRAM}" --batch --forward -p1 -i "${arg_PATCH}"
        WORKING_DIRECTORY "${work}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        list(JOIN arg_FILES ", " files)
        message(FATAL_ERROR "${caller}: ${arg_PATCH} does not apply to ${files} in "
            "${JUCE_MODULES_DIR} (is this JUCE 7.0.5?):\n${output}")
    endif()

    foreach(file IN LISTS arg_FILES)
        get_filename_component(name "${file}" NAME)
        file(COPY_FILE "${work}/${file}" "${arg_DESTINATION}/${name}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")
endfunction()
