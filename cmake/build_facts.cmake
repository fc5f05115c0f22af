# What the Python tests and the scripts need to know about this build: one list
# of NAME=VALUE entries, the only list of them. Every Python test gets it as
# its environment (tessmoor_python_test); the programs that run outside CTest
# (scripts/demo, scripts/bench, bench/, the packaging tests' other trees) read
# the same entries from build-facts.env in the build tree.
# tests/support/buildfacts.py reads either: each TESSMOOR_NAME here is its
# facts.name (TESSMOOR_RELEASE_CHECK: release_check). The one other reader is
# tests/wine/wine-run, CMake's emulator for a Windows build, which takes the
# Wine folders from the file.
#
# Executables are named by target; a target this build does not make (the
# window probe in a Windows build, the Wine driver in a Linux one) is empty.

# Which Wine runs this build's programs (tests/wine/wine-run): 32-bit Wine for
# the i686 build, the file users get; wine64 for the x86_64 one.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TESSMOOR_WINE_ARCH win32)
elseif(WIN32)
  set(TESSMOOR_WINE_ARCH win64)
else()
  set(TESSMOOR_WINE_ARCH "")
endif()
# The Wine prefix that every Wine test clones (tests/wine makes it), and where
# the tests' own prefixes and screenshots go.
set(TESSMOOR_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine/template)

set(_suppressions ${PROJECT_SOURCE_DIR}/tests/support)

# A fact as it is in the file, and as one entry of the list (";" in a value,
# as in some configured addresses, escaped so that it stays in its entry).
function(_tessmoor_fact name value)
  string(REPLACE ";" "\\;" entry "${name}=${value}")
  list(APPEND TESSMOOR_BUILD_FACTS "${entry}")
  set(TESSMOOR_BUILD_FACTS "${TESSMOOR_BUILD_FACTS}" PARENT_SCOPE)
  set(_facts_text "${_facts_text}${name}=${value}\n" PARENT_SCOPE)
endfunction()
function(_tessmoor_program name target)
  _tessmoor_fact(${name} "$<$<TARGET_EXISTS:${target}>:$<TARGET_FILE:${target}>>")
  set(TESSMOOR_BUILD_FACTS "${TESSMOOR_BUILD_FACTS}" PARENT_SCOPE)
  set(_facts_text "${_facts_text}" PARENT_SCOPE)
endfunction()

set(TESSMOOR_BUILD_FACTS "")
set(_facts_text "")
_tessmoor_fact(TESSMOOR_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
_tessmoor_fact(TESSMOOR_BUILD_DIR "${CMAKE_BINARY_DIR}")
_tessmoor_fact(TESSMOOR_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
_tessmoor_fact(TESSMOOR_VERSION "${PROJECT_VERSION}")
_tessmoor_program(TESSMOOR_UPDATER tessmoor-updater)
_tessmoor_program(TESSMOOR_RELEASE_CHECK release-check)
_tessmoor_program(TESSMOOR_X11PROBE x11probe)
_tessmoor_program(TESSMOOR_INSPECT_MODULE tessmoor_inspect)
_tessmoor_program(TESSMOOR_WINE_DRIVER tessmoor-wine-driver)
_tessmoor_program(TESSMOOR_WINE_CONSOLE_READER tessmoor-wine-console-reader)
_tessmoor_fact(TESSMOOR_NOT_LIBCURL_DIR "$<$<TARGET_EXISTS:not_libcurl>:$<TARGET_FILE_DIR:not_libcurl>>")
# The built-in addresses, and the loopback port they are on (empty: not on loopback).
_tessmoor_fact(TESSMOOR_PORT "${TESSMOOR_LOOPBACK_PORT}")
_tessmoor_fact(TESSMOOR_PAGE_URL "${RELEASE_PAGE_URL}")
_tessmoor_fact(TESSMOOR_PREFIX "${DOWNLOAD_URL_PREFIX}")
_tessmoor_fact(TESSMOOR_SAMPLE_PAGE "${TESSMOOR_SAMPLE_PAGE}")
_tessmoor_fact(TESSMOOR_SAMPLE_PAGE_PATH "${TESSMOOR_SAMPLE_PAGE_PATH}")
_tessmoor_fact(TESSMOOR_SAMPLE_MIRROR "${TESSMOOR_SAMPLE_MIRROR}")
_tessmoor_fact(TESSMOOR_WINE_ARCH "${TESSMOOR_WINE_ARCH}")
_tessmoor_fact(TESSMOOR_WINE_TEMPLATE "${TESSMOOR_WINE_TEMPLATE}")
_tessmoor_fact(TESSMOOR_WINE_OUTPUT "${CMAKE_BINARY_DIR}/wine")
_tessmoor_fact(TESSMOOR_SANITIZE "${TESSMOOR_SANITIZE}")
_tessmoor_fact(TESSMOOR_CMAKE "${CMAKE_COMMAND}")
_tessmoor_fact(TESSMOOR_GENERATOR "${CMAKE_GENERATOR}")
_tessmoor_fact(TESSMOOR_MAKE_PROGRAM "${CMAKE_MAKE_PROGRAM}")
_tessmoor_fact(TESSMOOR_C_COMPILER "${CMAKE_C_COMPILER}")
_tessmoor_fact(TESSMOOR_CXX_COMPILER "${CMAKE_CXX_COMPILER}")
# Only reports about third-party libraries are suppressed; see the files.
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block
# that happens to start 16 bytes into a page for a pre-2.25 glibc header and
# reads its bounds from the bytes before it; LeakSanitizer's tracer then
# crashes at exit ("Tracer caught signal 11") and the program ends with 1,
# reporting no leak. With the updater's dlopen'd TLS libraries, 3 of 10 runs of
# the asan hostile.gtk test failed so; with this option, none of 10.
_tessmoor_fact(LSAN_OPTIONS "suppressions=${_suppressions}/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0")
_tessmoor_fact(TSAN_OPTIONS "suppressions=${_suppressions}/tsan.supp:print_suppressions=0")
_tessmoor_fact(PYTHONPATH "${PROJECT_SOURCE_DIR}/tests/support")
_tessmoor_fact(PYTHONDONTWRITEBYTECODE 1)

file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/build-facts.env CONTENT "${_facts_text}")

# tessmoor_python_test(NAME MODULE [PROPERTIES ...]): a CTest test that runs the
# unittest name MODULE (a module, a class or a case: test_x.Class.test_y) of
# this folder with the build's facts in its environment. The test's own files
# go to TESSMOOR_WORK_DIR, this folder's binary directory.
function(tessmoor_python_test name module)
  add_test(NAME ${name}
           COMMAND ${PYTHON3} -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${TESSMOOR_BUILD_FACTS};TESSMOOR_WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}" ${ARGN})
endfunction()

# tessmoor_python_test_cases(PREFIX MODULE [PROPERTIES...]): one CTest test per
# test case of this folder's MODULE.py, so that a failure names its case. The
# cases are found by reading the file (CMake reads it again when it changes):
# there is no list of them to keep in step.
function(tessmoor_python_test_cases prefix module)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${module}.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "^(class [A-Za-z0-9_]+\\(|    def test_[A-Za-z0-9_]+\\()")
  set(class "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^class ([A-Za-z0-9_]+)\\(")
      set(class ${CMAKE_MATCH_1})
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)\\(" AND class)
      tessmoor_python_test(${prefix}.${CMAKE_MATCH_1} ${module}.${class}.${CMAKE_MATCH_1} ${ARGN})
    endif()
  endforeach()
endfunction()
