# ZAV_UNITY_BUILD compiles each target's sources together, as one translation unit by
# default. Most of a file's compile time goes to the headers it shares with the other files
# of its target and to the templates and inline functions those headers make it instantiate
# and emit; compiled together, the files of a target pay for them once. A target compiled
# whole costs about a third of the same target in four batches, and rebuilding it after an
# edit to one file costs little more than rebuilding that file's batch did.
#
# ZAV_UNITY_BATCHES spreads each target over more translation units. A file's batch follows from its own path, never from the other
# files of the target, so adding, moving or removing one file never puts two others into
# one batch. Files compiled together must not both define the same name at file scope (in
# an anonymous namespace or `static`), nor leave macros or `using namespace` behind for the
# next file; with the default single batch a clash shows at once, in the build of whoever
# adds it.
#
# A source whose header declares a QObject ends with `#include "moc_<name>.cpp"`, so its moc
# code compiles with the source, where the header is already parsed; the moc output a target
# collects on its own is then empty.
option(ZAV_UNITY_BUILD "Compile each target's sources together" ON)
set(ZAV_UNITY_BATCHES 1 CACHE STRING "How many translation units each target's sources are spread over")

# Spreads the C++ sources of `target` over its batches.
function(zav_unity_batches target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batched)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cc)$" OR source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
        # Sources generated into the build tree are named by their path there.
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} in_source_tree)
        if(in_source_tree)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
        else()
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE name)
        endif()
        string(MD5 hash ${name})
        string(SUBSTRING ${hash} 0 6 hash)
        math(EXPR batch "0x${hash} % ${ZAV_UNITY_BATCHES}")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP batch${batch})
        list(APPEND batched ${path})
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        return()
    endif()
    # Files without a batch are compiled on their own.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC takes the included sources for headers and warns when a type there holds one
        # from an anonymous namespace, as coroutine frames do; in a source file that is fine.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Applies the batches to every target of `directory` and the folders below it.
function(zav_unity_build_everywhere directory)
    if(NOT ZAV_UNITY_BUILD)
        return()
    endif()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        zav_unity_batches(${target})
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        zav_unity_build_everywhere(${subdirectory})
    endforeach()
endfunction()
