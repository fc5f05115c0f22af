# Third-party libraries that depend on the compiler alone, not on a tree's
# build type, addresses or sanitizers (third-party code is not ours to
# instrument), are built once per compiler: in a folder that every tree of
# this checkout shares, when the first tree that uses that compiler is
# configured. The lock keeps two trees configured at once from building one
# twice; a tree configured later finds the library built and up to date in
# milliseconds.
#
#   tessmoor_shared_build(NAME SOURCE_DIR LANGUAGE BUILD_TYPE OUT_BUILD_DIR [-Dvar=value...])
#
# builds the CMake project in SOURCE_DIR with this tree's compiler for
# LANGUAGE (C or CXX) and toolchain, as BUILD_TYPE, into
# build/deps/NAME/<compiler>-<version>, passing the extra -D options, and sets
# OUT_BUILD_DIR to that folder.
set(TESSMOOR_SHARED_BUILDS "${PROJECT_SOURCE_DIR}/build/deps" CACHE PATH
    "Where third-party libraries are built, one folder per library and compiler, shared by every tree")

function(tessmoor_shared_build name source_dir language build_type out_build_dir)
  get_filename_component(compiler "${CMAKE_${language}_COMPILER}" NAME)
  set(root "${TESSMOOR_SHARED_BUILDS}/${name}")
  set(build "${root}/${compiler}-${CMAKE_${language}_COMPILER_VERSION}")
  set(log "${build}.log")
  file(MAKE_DIRECTORY "${root}")
  file(LOCK "${build}.lock" GUARD FUNCTION TIMEOUT 900)
  # A build configured from another folder (the sources moved, or another
  # checkout's) cannot be brought up to date: start it afresh.
  if(EXISTS "${build}/CMakeCache.txt")
    file(STRINGS "${build}/CMakeCache.txt" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    string(REGEX REPLACE "^CMAKE_HOME_DIRECTORY:INTERNAL=" "" home "${home}")
    get_filename_component(wanted "${source_dir}" REALPATH)
    get_filename_component(home "${home}" REALPATH)
    if(NOT home STREQUAL wanted)
      message(STATUS "${name}: its build in ${build} came from ${home}; building it again")
      file(REMOVE_RECURSE "${build}")
    endif()
  endif()
  if(NOT EXISTS "${build}/CMakeCache.txt")
    message(STATUS "${name}: building it for ${compiler} in ${build}")
    set(configure -S "${source_dir}" -B "${build}" -G "${CMAKE_GENERATOR}" "-DCMAKE_BUILD_TYPE=${build_type}"
        "-DCMAKE_${language}_COMPILER=${CMAKE_${language}_COMPILER}" ${ARGN})
    if(CMAKE_TOOLCHAIN_FILE)
      list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
    endif()
    if(CMAKE_MAKE_PROGRAM)
      list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} ${configure} OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      file(REMOVE "${build}/CMakeCache.txt")
      message(FATAL_ERROR "${name}: configuring it failed; see ${log}")
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" OUTPUT_VARIABLE output ERROR_VARIABLE output
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: building it failed:\n${output}")
  endif()
  # The library is brought up to date only here, when a tree is configured,
  # and the tree takes its include folders and files from it then. So a
  # change to any file of SOURCE_DIR configures the tree again at its next
  # build; without it an existing tree went on with what the old files gave.
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${source_dir}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})
  set(${out_build_dir} "${build}" PARENT_SCOPE)
endfunction()
