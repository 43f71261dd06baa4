# What the Windows build needs besides the Linux one (the top-level
# CMakeLists includes this when cross-building with
# cmake/mingw-w64-x86_64.cmake): no libcurl, libsystemd or libfbclient
# (WinHTTP, the service control manager and fbclient.dll loaded at run
# time take their places), Firebird's headers only, and GoogleTest built
# from Debian's sources.
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
find_package(Threads REQUIRED)

# Firebird's headers come from Debian's firebird-dev; only they are copied,
# so no other Linux header can reach the Windows compiler.
find_path(BORVAN_FIREBIRD_HEADERS firebird/Interface.h PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(FIREBIRD_INCLUDE_DIR ${CMAKE_BINARY_DIR}/firebird-include)
file(COPY ${BORVAN_FIREBIRD_HEADERS}/firebird ${BORVAN_FIREBIRD_HEADERS}/ibase.h ${BORVAN_FIREBIRD_HEADERS}/iberror.h
     DESTINATION ${FIREBIRD_INCLUDE_DIR})

# The Firebird client the tests load and the installer ships.
set(BORVAN_FBCLIENT_DLL ${CMAKE_SOURCE_DIR}/../shared/windows/fbclient.dll CACHE FILEPATH
    "fbclient.dll for Windows (Firebird 3 client)")
get_filename_component(BORVAN_FBCLIENT_DLL_ABSOLUTO ${BORVAN_FBCLIENT_DLL} ABSOLUTE)

set(BORVAN_VERSAO_PRODUTO "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(BORVAN_VERSAO_PRODUTO_VIRGULAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")

if(BORVAN_TESTS)
  enable_testing()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BORVAN_GOOGLETEST_FONTES /usr/src/googletest CACHE PATH "GoogleTest's sources")
  add_subdirectory(${BORVAN_GOOGLETEST_FONTES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  include(GoogleTest)
endif()

# The Linux suites (support, db, cloud, sync, service) do not run on
# Windows yet: their targets exist, so each directory's settings for them
# still apply (with or without BORVAN_TESTS), but nothing builds them.
function(borvan_teste NOME)
  cmake_parse_arguments(T "" "TRAVA" "SOURCES;LIBS" ${ARGN})
  add_executable(${NOME} EXCLUDE_FROM_ALL ${T_SOURCES})
endfunction()

# A Windows test executable, run under wine by ctest; its sources bring
# their own main. TRAVA names a resource its tests hold exclusively.
function(borvan_teste_windows NOME)
  if(NOT BORVAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TRAVA" "SOURCES;LIBS" ${ARGN})
  add_executable(${NOME} ${T_SOURCES})
  target_link_libraries(${NOME} PRIVATE ${T_LIBS} GTest::gtest)
  set(PROPRIEDADES TIMEOUT 300)
  if(T_TRAVA)
    list(APPEND PROPRIEDADES RESOURCE_LOCK ${T_TRAVA})
  endif()
  gtest_discover_tests(${NOME} DISCOVERY_TIMEOUT 120 PROPERTIES ${PROPRIEDADES})
endfunction()
