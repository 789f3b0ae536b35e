# A test for each source of the tests' own (tests/ and tests/fuzz/), where the build's compiler is
# not clang and a clang++ is found: clang reads the source with the include folders and definitions
# of the target that builds it (-fsyntax-only: nothing is built) and fails the test where it refuses
# what the build's compiler took. gcc accepts some code that C++17 does not allow (a lambda that
# captures a structured binding), and clang builds the tests' code too: the fuzz build, a developer's
# clang build. Only refusals count: clang's warnings are not shown.
function(vessane_add_clang_syntax_tests)
    find_program(VESSANE_CLANG_CXX clang++)

    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT VESSANE_CLANG_CXX)
        return()
    endif()

    # the folders every compiler searches by itself are left out, as in the build's own lines
    set(implicit)

    foreach(folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" folder "${folder}")
        list(APPEND implicit "${folder}")
    endforeach()

    list(JOIN implicit "|" implicit)
    set(checked)

    foreach(folder IN ITEMS tests tests/fuzz)
        get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)

        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            get_target_property(source_dir ${target} SOURCE_DIR)

            if(NOT sources)
                continue()
            endif()

            set(includes "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,^(${implicit})$>")
            set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")

            foreach(source IN LISTS sources)
                get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
                file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}/tests" "${path}")

                # a source outside tests/ (the fuzz target's reader) is the plug-in's; one that two
                # targets share is read once
                if(NOT path MATCHES "\\.cpp$" OR name MATCHES "^\\.\\./" OR path IN_LIST checked)
                    continue()
                endif()

                list(APPEND checked "${path}")
                add_test(NAME clang.${name}
                    COMMAND "${VESSANE_CLANG_CXX}" -fsyntax-only -w -std=gnu++${CMAKE_CXX_STANDARD}
                            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
                            "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
                            "${path}"
                    COMMAND_EXPAND_LISTS)
            endforeach()
        endforeach()
    endforeach()
endfunction()
