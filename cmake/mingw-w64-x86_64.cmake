# Cross toolchain: Windows x86-64 with mingw-w64's POSIX-threads GCC, linking everything
# statically so that the executable needs only the system's DLLs.
# KORV_WIN_PREFIX (or the environment variable of that name) is where the libraries live.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_korv_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_korv_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_korv_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_korv_triple}-windres)
set(CMAKE_AR ${_korv_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_korv_triple}-ranlib CACHE FILEPATH "")

if(NOT KORV_WIN_PREFIX AND DEFINED ENV{KORV_WIN_PREFIX})
  set(KORV_WIN_PREFIX "$ENV{KORV_WIN_PREFIX}")
endif()
set(KORV_WIN_PREFIX "${KORV_WIN_PREFIX}" CACHE PATH "Windows static libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORV_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_korv_triple} ${KORV_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${KORV_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries, with what static linking needs.
set(ENV{PKG_CONFIG_LIBDIR} "${KORV_WIN_PREFIX}/lib/pkgconfig:${KORV_WIN_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# Every function and datum in a section of its own, and the link keeps only what is reached:
# the static libraries hold far more than the game calls.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
