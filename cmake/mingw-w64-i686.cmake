# Cross-compiles for 32-bit Windows with Debian's mingw-w64. The posix
# variant of the compiler is the one whose runtime supports std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(UNIFORM_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${UNIFORM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UNIFORM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UNIFORM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${UNIFORM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The .exe must run on its own, without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
