# What the Windows build needs besides the Linux one (the top-level
# CMakeLists includes this when cross-building with
# cmake/mingw-w64-x86_64.cmake): no libcurl, libsystemd or libfbclient
# (WinHTTP, the service control manager and fbclient.dll loaded at run
# time take their places), Firebird's headers only, GoogleTest built from
# Debian's sources, and for the suites shared with Linux nlohmann's headers
# and cpp-httplib's full header.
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
set(BORVAN_FBCLIENT_DLL ${CMAKE_SOURCE_DIR}/packaging/windows/fbclient/fbclient.dll CACHE FILEPATH
    "fbclient.dll for Windows (Firebird 3 client)")
get_filename_component(BORVAN_FBCLIENT_DLL_ABSOLUTO ${BORVAN_FBCLIENT_DLL} ABSOLUTE)

if(BORVAN_TESTS)
  enable_testing()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BORVAN_GOOGLETEST_FONTES /usr/src/googletest CACHE PATH "GoogleTest's sources")
  add_subdirectory(${BORVAN_GOOGLETEST_FONTES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The tests' own code is built without debugging information: nobody
  # debugs it under wine, and it is a third of its compile time (-g0 drops
  # the build type's -g; the code generated is the same).
  set(BORVAN_SEM_DEPURACAO -g0)
  target_compile_options(gtest PRIVATE -w ${BORVAN_SEM_DEPURACAO})
  target_compile_options(gtest_main PRIVATE -w ${BORVAN_SEM_DEPURACAO})
  include(GoogleTest)
  # The matchers the suites use are GoogleMock's headers alone, as on
  # Linux, where the suites link GoogleTest only.
  set(BORVAN_GMOCK_INCLUDE ${BORVAN_GOOGLETEST_FONTES}/googlemock/include)

  # cpp-httplib as its single full header (scripts/windows/preparar.sh takes
  # it from Debian's source package): the stand-in cloud's HTTP server.
  set(BORVAN_HTTPLIB_FONTES "" CACHE PATH "Directory holding cpp-httplib's full httplib.h")
  if(BORVAN_HTTPLIB_FONTES AND NOT EXISTS ${BORVAN_HTTPLIB_FONTES}/httplib.h)
    message(FATAL_ERROR "BORVAN_HTTPLIB_FONTES=${BORVAN_HTTPLIB_FONTES} holds no httplib.h")
  endif()
  if(BORVAN_HTTPLIB_FONTES)
    add_library(borvan_httplib INTERFACE)
    target_include_directories(borvan_httplib SYSTEM INTERFACE ${BORVAN_HTTPLIB_FONTES})
    target_link_libraries(borvan_httplib INTERFACE ws2_32)

    # The JSON library of the tests and the stand-in cloud is header-only:
    # Debian's headers are copied, as Firebird's are.
    find_path(BORVAN_NLOHMANN_HEADERS nlohmann/json.hpp PATHS /usr/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${BORVAN_NLOHMANN_HEADERS}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann-include)
    add_library(borvan_nlohmann INTERFACE)
    target_include_directories(borvan_nlohmann SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/nlohmann-include)
  else()
    message(WARNING "Sem o httplib.h completo (BORVAN_HTTPLIB_FONTES) as suítes comuns não são "
                    "compiladas; scripts/build-windows.sh o obtém do pacote-fonte do Debian")
  endif()
endif()

# The suites shared with Linux build and run here when the stand-in
# cloud can be built; otherwise their targets still exist (each
# directory's settings for them apply) but nothing builds them.
if(BORVAN_TESTS AND TARGET borvan_httplib)
  set(BORVAN_SUITES_COMUNS ON)
else()
  set(BORVAN_SUITES_COMUNS OFF)
endif()
