# Cross build for Windows x86-64 with Debian's mingw-w64 (the posix threads
# flavour: std::thread and std::mutex need it). NW_WINDOWS_DEPS names the
# folder where scripts/windows_build.sh installed the libraries built for
# Windows (libcurl, cmark-gfm, GoogleTest, cpp-httplib's header); only there
# are libraries and headers looked for, never in the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${NW_MINGW}-windres)
set(CMAKE_AR ${NW_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${NW_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(NW_WINDOWS_DEPS "" CACHE PATH "The libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NW_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${NW_MINGW} ${NW_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the .pc files built for Windows.
if(NW_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${NW_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
