# Shared part of the MinGW-w64 toolchain files: set TESSMOOR_MINGW_TRIPLET first.
# The win32 thread model: threads, locks and condition variables are Windows'
# own, behind platform/thread.h, so no thread library (winpthreads) is linked
# in; its standard library has no std::thread, std::mutex or
# std::condition_variable. What the compiler brings (libgcc, libstdc++) is
# linked statically so the executable needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TESSMOOR_MINGW_PROCESSOR})

set(TESSMOOR_MINGW_CXX ${TESSMOOR_MINGW_TRIPLET}-g++-win32)  # checked after project(): see CMakeLists.txt
set(CMAKE_C_COMPILER ${TESSMOOR_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TESSMOOR_MINGW_CXX})
set(CMAKE_RC_COMPILER ${TESSMOOR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSMOOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Release executables carry no symbol tables.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
