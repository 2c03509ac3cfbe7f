# Shared build helpers.

set(QZ_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# qz_copy_data(<target> <files or folders>...): copy program-folder data beside the programs.
function(qz_copy_data target)
    foreach(item ${ARGN})
        get_filename_component(name ${item} NAME)
        if(IS_DIRECTORY ${item})
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E copy_directory ${item} ${QZ_PROGRAM_DIR}/${name})
        else()
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E copy_if_different ${item} ${QZ_PROGRAM_DIR}/${name})
        endif()
    endforeach()
endfunction()

# qz_suite(<test> <target>): <target> is the executable behind the ctest entry <test>. Once the
# folder is read (labels may be added after the test), every label of the test gets the target
# qz_suites_<label>, which builds the executables of the suites so labelled and, through their
# dependencies, what they start. The sanitizer builds build those targets only (test.sh).
function(qz_suite test target)
    # A deferred call reads variables when it runs: pass the values, not the names.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qz_suite_add_labels [[${test}]] [[${target}]])")
endfunction()

function(qz_suite_add_labels test target)
    get_test_property(${test} LABELS labels)
    foreach(label ${labels})
        if(NOT TARGET qz_suites_${label})
            add_custom_target(qz_suites_${label})
        endif()
        add_dependencies(qz_suites_${label} ${target})
    endforeach()
endfunction()

# qz_add_test(<name> LABEL <label> SOURCES ... LIBS ... [GUI])
# A GoogleTest executable registered with ctest under one label.
function(qz_add_test name)
    cmake_parse_arguments(T "GUI" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    if(QZ_WINDOWS)
        # The Windows build runs its portable suites under Wine, labelled "windows".
        if(NOT T_LABEL STREQUAL "unit" AND NOT T_LABEL STREQUAL "windows")
            return()
        endif()
        set(T_LABEL windows)
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE qz_gui_test_main ${T_LIBS})
    elseif(QZ_WINDOWS)
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
    else()
        # Folders of its own (tests/support/IsolatedFolders.h), whether ctest or a person runs it.
        target_link_libraries(${name} PRIVATE ${T_LIBS} qz_test_main)
    endif()
    if(T_LABEL STREQUAL "gui")
        # Each GUI suite on an X server of its own: they run side by side.
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/with-own-display.sh $<TARGET_FILE:${name}> --gtest_color=no)
    else()
        add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    endif()
    qz_suite(${name} ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QZ_SOURCE_DIR=${CMAKE_SOURCE_DIR};QZ_PROGRAM_DIR=${QZ_PROGRAM_DIR};QZ_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(QZ_WINDOWS)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endfunction()

# qz_batch_sources(<target>...): compile each target's sources in batches of eight (a generated
# file including them), so the toolkit's headers are parsed once per batch. Names local to a
# file (anonymous namespaces, statics) then meet those of the other files of its batch: they
# must differ, or the file is left out of batching with qz_unbatched_sources.
function(qz_batch_sources)
    foreach(target ${ARGN})
        if(QZ_UNITY_BUILD AND TARGET ${target})
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            # GCC takes a source included by the batch file for a header, and warns of every type
            # from an anonymous namespace that a lambda or member uses there.
            target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        endif()
    endforeach()
endfunction()

# qz_unbatched_sources(<target> <source>...): these sources of <target> compile on their own.
function(qz_unbatched_sources target)
    if(TARGET ${target})
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()


# qz_add_program_library(<library> <folder> LIBS ...): the .cpp files directly in <folder>,
# Main.cpp aside, as a static library with <folder> on its include path. A program is its
# Main.cpp linked with it; its tests link the library.
function(qz_add_program_library library folder)
    cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
    add_library(${library} STATIC ${sources})
    target_include_directories(${library} PUBLIC ${folder})
    target_compile_options(${library} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${library} PUBLIC ${P_LIBS})
    qz_batch_sources(${library})
endfunction()

# qz_add_program(<program> <main source> LIBS ...)
function(qz_add_program program main)
    cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
    add_executable(${program} ${main})
    target_compile_options(${program} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${program} PRIVATE ${P_LIBS})
endfunction()
