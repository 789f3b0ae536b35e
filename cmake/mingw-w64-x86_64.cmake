# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads: JUCE needs std::thread).
# The C/C++ runtime, libstdc++ and winpthreads are linked statically, so the module and the test
# host need no MinGW DLLs next to them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESSANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESSANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESSANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESSANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VESSANE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VESSANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot (zlib) or from paths given explicitly (the
# image codecs); programs (juceaide, windres) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VESSANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
