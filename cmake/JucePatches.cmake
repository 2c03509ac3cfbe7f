# qz_patch_juce_modules(<patch folder> <copy folder> <module>...)
#
# Copies the named modules of the system's JUCE (JUCE_MODULES_DIR, read only) to <copy folder>,
# applies every *.patch of <patch folder> there in name order with GNU patch (exact context, no
# fuzz) and points the modules' targets (sources and include folder) at the copy, so whatever
# links them compiles the patched copy. The copy is made again only when a patch, the module list
# or the system's JUCE changes; a patch that does not apply stops the configure.
function(qz_patch_juce_modules patch_dir copy_dir)
    set(modules ${ARGN})
    file(GLOB patches CONFIGURE_DEPENDS ${patch_dir}/*.patch)
    list(SORT patches)
    # An edited patch configures again (the copy is then made anew).
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})
    find_program(QZ_PATCH_PROGRAM patch)
    if(NOT QZ_PATCH_PROGRAM)
        message(FATAL_ERROR "GNU patch is needed to patch the JUCE modules (Debian package: patch)")
    endif()

    set(key "${JUCE_MODULES_DIR};${modules}")
    foreach(module ${modules})
        file(MD5 ${JUCE_MODULES_DIR}/${module}/${module}.h hash)
        string(APPEND key ";${hash}")
    endforeach()
    foreach(patch ${patches})
        file(MD5 ${patch} hash)
        string(APPEND key ";${hash}")
    endforeach()
    string(MD5 key "${key}")

    set(stamp ${copy_dir}/.patched)
    set(done "")
    if(EXISTS ${stamp})
        file(READ ${stamp} done)
    endif()
    if(NOT done STREQUAL key)
        file(REMOVE_RECURSE ${copy_dir})
        foreach(module ${modules})
            file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${copy_dir})
        endforeach()
        foreach(patch ${patches})
            # The module sources have CRLF line ends; the patches are plain text: the files a
            # patch touches get LF line ends first.
            file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ ")
            foreach(target ${targets})
                string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" target "${target}")
                if(NOT EXISTS ${copy_dir}/${target})
                    message(FATAL_ERROR "JUCE patch ${patch}: ${target} is not in the copied modules")
                endif()
                file(READ ${copy_dir}/${target} text)
                string(REPLACE "\r\n" "\n" text "${text}")
                file(WRITE ${copy_dir}/${target} "${text}")
            endforeach()
            execute_process(
                COMMAND ${QZ_PATCH_PROGRAM} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                        --reject-file=- -d ${copy_dir} -i ${patch}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE ${copy_dir})
                message(FATAL_ERROR "JUCE patch ${patch} does not apply to ${JUCE_MODULES_DIR}:\n${output}")
            endif()
            message(STATUS "JUCE patch applied: ${patch}")
        endforeach()
        file(WRITE ${stamp} "${key}")
    endif()

    foreach(module ${modules})
        foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(value ${module} ${property})
            string(REPLACE "${JUCE_MODULES_DIR}" "${copy_dir}" patched "${value}")
            if(patched STREQUAL value)
                message(FATAL_ERROR "JUCE module ${module}: ${property} does not name ${JUCE_MODULES_DIR}")
            endif()
            set_target_properties(${module} PROPERTIES ${property} "${patched}")
        endforeach()
    endforeach()
endfunction()
