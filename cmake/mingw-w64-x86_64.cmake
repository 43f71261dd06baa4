# Cross-building the Windows service on Debian: mingw-w64 with the POSIX
# thread model (the win32 model has no std::thread or std::mutex in GCC 12),
# everything linked statically so BorvanService.exe needs no mingw DLL, and
# wine to run what the build produced (tests, test discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BORVAN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BORVAN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BORVAN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BORVAN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BORVAN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every wine started by the build and the tests shares one private prefix
# (and so one wineserver and one service manager): WINEPREFIX when set,
# otherwise one inside the build directory.
find_program(BORVAN_WINE NAMES wine wine64 REQUIRED)
if(NOT BORVAN_WINEPREFIX)
  if(DEFINED ENV{WINEPREFIX})
    set(BORVAN_WINEPREFIX "$ENV{WINEPREFIX}")
  else()
    set(BORVAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
  endif()
endif()
set(BORVAN_WINEPREFIX "${BORVAN_WINEPREFIX}" CACHE PATH "The wine prefix of the tests")
# No Mono or Gecko prompts in a new prefix, and no debugging chatter. Boot
# the prefix before ctest (scripts/windows/preparar.sh does): a wineserver or
# services.exe started under ctest keeps its output pipe open, and ctest
# waits for them.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${BORVAN_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${BORVAN_WINE})
