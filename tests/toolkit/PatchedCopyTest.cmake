# The patched toolkit copy of cmake/JucePatches.cmake against a small module tree of its own:
# made once, kept while nothing changed, made again when any module file changes (not only the
# module's main header), and a patch that no longer applies stops every later configure.
#
#   cmake -DQZ_SOURCE_DIR=<repository> -DWORK=<empty folder to use> -P PatchedCopyTest.cmake
#
# Each configure is a cmake process of its own (a failed one ends its process), started by this
# script with -DMAKE_COPY=1.

cmake_minimum_required(VERSION 3.22)

if(MAKE_COPY)
    include(${QZ_SOURCE_DIR}/cmake/JucePatches.cmake)
    qz_make_patched_copy(${WORK}/patches ${WORK}/modules ${WORK}/copy ${PATCH} inputs fake_one fake_two)
    list(JOIN inputs "\n" inputs)
    file(WRITE ${WORK}/inputs.txt "${inputs}\n")
    return()
endif()

set(failures 0)
# check(<condition> <what>): the condition is if()'s arguments as one string.
macro(check condition what)
    cmake_language(EVAL CODE "if(${condition})\nset(held TRUE)\nelse()\nset(held FALSE)\nendif()")
    if(NOT held)
        message(SEND_ERROR "FAILED: ${what}")
        math(EXPR failures "${failures} + 1")
    endif()
endmacro()

find_program(PATCH patch REQUIRED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/patches)

# Module sources have CRLF line ends, as the system's do.
function(write_module_file path)
    list(JOIN ARGN "\r\n" text)
    file(WRITE ${WORK}/modules/${path} "${text}\r\n")
endfunction()
write_module_file(fake_one/fake_one.h "#pragma once" "#include \"native/fake_timer.cpp\"")
write_module_file(fake_one/native/fake_timer.cpp "int wait()" "{" "    return 100" "}")
write_module_file(fake_one/native/fake_loop.cpp "int loop()" "{" "    return 1" "}")
write_module_file(fake_two/fake_two.h "#pragma once")
write_module_file(fake_two/deep/er/fake_paint.cpp "int paint()" "{" "    return 2" "}")
file(WRITE ${WORK}/patches/01-wait-less.patch [[
# Comment lines of a patch's header.
--- a/fake_one/native/fake_timer.cpp
+++ b/fake_one/native/fake_timer.cpp
@@ -1,4 +1,4 @@
 int wait()
 {
-    return 100
+    return 0
 }
]])

# Runs one configure; result and output in <prefix>_result and <prefix>_output.
function(make_copy prefix)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DMAKE_COPY=1 -DQZ_SOURCE_DIR=${QZ_SOURCE_DIR} -DWORK=${WORK} -DPATCH=${PATCH}
                -P ${CMAKE_CURRENT_LIST_FILE}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${prefix}_result ${result} PARENT_SCOPE)
    set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

# A file that only a copy kept as it was still holds.
function(mark_copy)
    file(WRITE ${WORK}/copy/kept-mark "")
endfunction()

# The module files carry an old time, as a package's files do.
file(GLOB_RECURSE module_files ${WORK}/modules/*)
file(TOUCH_NOCREATE ${module_files})
execute_process(COMMAND touch -d "2001-01-01 00:00:00" ${module_files})

# First configure: the modules are copied and patched (LF line ends in the patched file).
make_copy(first)
check("first_result EQUAL 0" "first configure succeeds: ${first_output}")
file(READ ${WORK}/copy/fake_one/native/fake_timer.cpp timer)
set(patched_timer "int wait()\n{\n    return 0\n}\n")
check("timer STREQUAL patched_timer" "the patch is applied: '${timer}'")
check("EXISTS ${WORK}/copy/fake_two/deep/er/fake_paint.cpp" "every module file is copied")
file(TIMESTAMP ${WORK}/copy/fake_two/deep/er/fake_paint.cpp copied_year "%Y" UTC)
check("copied_year GREATER 2001" "a copied file is newer than the objects of an earlier copy (${copied_year})")
file(STRINGS ${WORK}/inputs.txt inputs)
foreach(input ${module_files} ${WORK}/patches/01-wait-less.patch)
    list(FIND inputs ${input} found)
    check("found GREATER -1" "${input} is an input of the configure")
endforeach()

# Nothing changed: the copy stays as it is.
mark_copy()
make_copy(again)
check("again_result EQUAL 0" "unchanged configure succeeds: ${again_output}")
check("EXISTS ${WORK}/copy/kept-mark" "an unchanged tree keeps its copy")

# A change of any module file (neither a main header nor a patched file) or of a patch makes the
# copy again.
set(changes
    "fake_one/native/fake_loop.cpp" "fake_two/deep/er/fake_paint.cpp" "fake_two/fake_two.h")
foreach(changed ${changes})
    mark_copy()
    file(APPEND ${WORK}/modules/${changed} "// changed\r\n")
    make_copy(changed)
    check("changed_result EQUAL 0" "configure after changing ${changed} succeeds: ${changed_output}")
    check("NOT EXISTS ${WORK}/copy/kept-mark" "changing ${changed} makes the copy again")
    file(READ ${WORK}/copy/${changed} text)
    string(FIND "${text}" "// changed" at)
    check("at GREATER -1" "the copy holds the changed ${changed}")
endforeach()
mark_copy()
file(APPEND ${WORK}/patches/01-wait-less.patch "# One more comment.\n")
make_copy(patch_changed)
check("patch_changed_result EQUAL 0" "configure after changing the patch succeeds: ${patch_changed_output}")
check("NOT EXISTS ${WORK}/copy/kept-mark" "changing a patch makes the copy again")

# A change under a hunk: the configure stops, and so does every later one (no copy is left
# for it to keep).
write_module_file(fake_one/native/fake_timer.cpp "int wait()" "{" "    return 250" "}")
foreach(attempt first second)
    make_copy(broken)
    check("NOT broken_result EQUAL 0" "the ${attempt} configure with a hunk that no longer applies fails")
    # (CMake wraps long message lines: the patch's name and the verdict are looked for apart.)
    string(FIND "${broken_output}" "01-wait-less.patch" named)
    string(FIND "${broken_output}" "does not apply" verdict)
    check("named GREATER -1 AND verdict GREATER -1" "the ${attempt} failure names the patch: ${broken_output}")
    check("NOT EXISTS ${WORK}/copy" "no copy is left after the ${attempt} failed configure")
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} check(s) failed")
endif()
file(REMOVE_RECURSE ${WORK})
