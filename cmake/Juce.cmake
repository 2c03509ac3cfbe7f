# JUCE from Debian, its modules compiled once.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)
find_package(X11 REQUIRED)

set(QZ_JUCE_DEFINITIONS
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_XSHM=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCER_ENABLE_GPL_MODE=1)

# The modules we use are compiled from a copy in the build folder with the patches of
# cmake/juce-patches/ applied (the timer thread and the windows' frame timers sleep while idle).
set(QZ_JUCE_MODULES juce_core juce_events juce_data_structures juce_cryptography juce_graphics
    juce_gui_basics juce_gui_extra)
set(QZ_JUCE_PATCHES_LEFT_OUT "" CACHE STRING
    "Patches of cmake/juce-patches not applied (file names): a build to show a test fails without one")
include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)
qz_patch_juce_modules(${CMAKE_CURRENT_LIST_DIR}/juce-patches ${CMAKE_BINARY_DIR}/juce-modules ${QZ_JUCE_MODULES})

# One static library holds every module we use; all programs and tests link it.
add_library(qz_juce STATIC)
list(TRANSFORM QZ_JUCE_MODULES PREPEND juce:: OUTPUT_VARIABLE QZ_JUCE_MODULE_TARGETS)
target_link_libraries(qz_juce PRIVATE ${QZ_JUCE_MODULE_TARGETS})
target_compile_definitions(qz_juce PUBLIC ${QZ_JUCE_DEFINITIONS})
# Consumers get the module headers and settings, never the module sources again.
target_include_directories(qz_juce INTERFACE $<TARGET_PROPERTY:qz_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qz_juce INTERFACE $<TARGET_PROPERTY:qz_juce,COMPILE_DEFINITIONS>)
target_link_libraries(qz_juce PUBLIC CURL::libcurl ZLIB::ZLIB PNG::PNG JPEG::JPEG Freetype::Freetype
    X11::X11 Threads::Threads ${CMAKE_DL_LIBS} rt)
target_compile_options(qz_juce PRIVATE -w)
# The toolkit's modules carry line tables only (enough for every backtrace and sanitizer report
# to name file and line in them): their full debug information is a fifth of their compile time
# and most of the size of every link.
target_compile_options(qz_juce PRIVATE -g1)
# The address-sanitizer build keeps the toolkit's own code under AddressSanitizer (a page freed
# while its box or editor is open is touched from the toolkit's frames) but leaves out the
# UndefinedBehaviorSanitizer checks there: they are about the toolkit's own arithmetic, not ours,
# and more than double the time of compiling its modules. Our code keeps both.
if(SANITIZE STREQUAL "address")
    target_compile_options(qz_juce PRIVATE -fno-sanitize=undefined)
endif()
