# qz_patch_juce_modules(<patch folder> <copy folder> <module>...)
#
# Copies the named modules of the system's JUCE (JUCE_MODULES_DIR, read only) to <copy folder>,
# applies every *.patch of <patch folder> there in name order with GNU patch (exact context, no
# fuzz) and points the modules' targets (sources and include folder) at the copy, so whatever
# links them compiles the patched copy. The copy is keyed by the content of every file of the
# named modules and of every patch: any change of either (a toolkit update that touches only a
# .cpp file included) makes it again at the next configure, which every build runs when one of
# those files changed; a patch that does not apply stops the configure.
function(qz_patch_juce_modules patch_dir copy_dir)
    set(modules ${ARGN})
    find_program(QZ_PATCH_PROGRAM patch)
    if(NOT QZ_PATCH_PROGRAM)
        message(FATAL_ERROR "GNU patch is needed to patch the JUCE modules (Debian package: patch)")
    endif()
    qz_make_patched_copy(${patch_dir} ${JUCE_MODULES_DIR} ${copy_dir} ${QZ_PATCH_PROGRAM} inputs ${modules})
    # A changed module file or patch configures again (the copy is then made anew); a new patch
    # file is found by the glob's check.
    file(GLOB patches CONFIGURE_DEPENDS ${patch_dir}/*.patch)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})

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

# qz_make_patched_copy(<patch folder> <modules folder> <copy folder> <patch program> <inputs var>
#                      <module>...)
#
# The copy itself, usable in script mode (cmake -P). Sets <inputs var> to every file the copy
# depends on: the modules' files and the patches.
function(qz_make_patched_copy patch_dir modules_dir copy_dir patch_program inputs_var)
    set(modules ${ARGN})
    file(GLOB patches ${patch_dir}/*.patch)
    list(SORT patches)
    # A build that shows what a test catches without some patches leaves them out (file names).
    foreach(left_out ${QZ_JUCE_PATCHES_LEFT_OUT})
        list(FILTER patches EXCLUDE REGEX "/${left_out}$")
    endforeach()

    # Names and contents of every module file and patch. Hashing the ~800 files of the modules
    # we use takes a small part of a configure.
    set(key "${modules_dir};${modules}")
    set(inputs "")
    foreach(module ${modules})
        if(NOT IS_DIRECTORY ${modules_dir}/${module})
            message(FATAL_ERROR "JUCE module ${module} is not in ${modules_dir}")
        endif()
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${modules_dir} ${modules_dir}/${module}/*)
        list(SORT files)
        foreach(file ${files})
            file(MD5 ${modules_dir}/${file} hash)
            string(APPEND key ";${file}=${hash}")
            list(APPEND inputs ${modules_dir}/${file})
        endforeach()
    endforeach()
    foreach(patch ${patches})
        file(MD5 ${patch} hash)
        get_filename_component(name ${patch} NAME)
        string(APPEND key ";${name}=${hash}")
    endforeach()
    list(APPEND inputs ${patches})
    string(MD5 key "${key}")
    set(${inputs_var} ${inputs} PARENT_SCOPE)

    set(stamp ${copy_dir}/.patched)
    set(done "")
    if(EXISTS ${stamp})
        file(READ ${stamp} done)
    endif()
    if(done STREQUAL key)
        return()
    endif()

    file(REMOVE_RECURSE ${copy_dir})
    foreach(module ${modules})
        file(COPY ${modules_dir}/${module} DESTINATION ${copy_dir})
    endforeach()
    # file(COPY) keeps the files' times, which a package update may set earlier than the objects
    # built from the old copy: the build would then keep those. The new copy is newer than them.
    file(GLOB_RECURSE copied LIST_DIRECTORIES false ${copy_dir}/*)
    file(TOUCH_NOCREATE ${copied})
    foreach(patch ${patches})
        # The module sources have CRLF line ends; the patches are plain text: the files a
        # patch touches get LF line ends first.
        file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ ")
        foreach(target ${targets})
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" target "${target}")
            if(NOT EXISTS ${copy_dir}/${target})
                file(REMOVE_RECURSE ${copy_dir})
                message(FATAL_ERROR "JUCE patch ${patch}: ${target} is not in the copied modules")
            endif()
            file(READ ${copy_dir}/${target} text)
            string(REPLACE "\r\n" "\n" text "${text}")
            file(WRITE ${copy_dir}/${target} "${text}")
        endforeach()
        execute_process(
            COMMAND ${patch_program} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -d ${copy_dir} -i ${patch}
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            # No stamp is left: every later configure tries again and stops the same way.
            file(REMOVE_RECURSE ${copy_dir})
            message(FATAL_ERROR "JUCE patch ${patch} does not apply to ${modules_dir}:\n${output}")
        endif()
        message(STATUS "JUCE patch applied: ${patch}")
    endforeach()
    file(WRITE ${stamp} "${key}")
endfunction()
