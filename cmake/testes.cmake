# borvan_teste(NOME SOURCES ... [LIBS ...] [TRAVA RECURSO] [EXCLUIR PADRÃO...]
#              [MAIN_PROPRIO] [SEM_FBCLIENT])
# A test executable from SOURCES, linked with LIBS, GoogleTest and the
# shared test helpers, whose tests ctest discovers and runs in parallel
# with all others. TRAVA names a resource its tests hold exclusively
# (borvan_portas: the development cloud ports 8090/8091; borvan_scm_wine:
# wine's service manager). EXCLUIR: gtest patterns of cases that do not run
# here. MAIN_PROPRIO: the sources bring their own main (child modes of the
# executable).
#
# On Windows the tests run under wine (the toolchain's emulator), so
# discovery gets more time; the executable carries the resources
# BorvanService.exe does (the version the service reports is read from
# there, and the event log's messages), and fbclient.dll goes beside it, where the platform looks first,
# unless SEM_FBCLIENT (its tests place the library themselves). The tests'
# own code is built without debugging information there. Without the
# stand-in cloud (no cpp-httplib header) the shared suites cannot be
# built: their targets still exist, so each directory's settings for them
# apply, but nothing builds them.
# The tests' own code is compiled without optimization: they wait on the
# database and the network, never on their own code, and optimizing their
# long test bodies is most of the suites' compile time. They are compiled
# a few files to a unit, which halves it again (GoogleTest, the JSON
# reader and the stand-ins' headers are parsed once per unit, not per
# file); so names in one test file's anonymous namespace must not repeat
# those of another file of the same suite.
function(borvan_codigo_de_teste ALVO)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${ALVO} PRIVATE -O0)
  endif()
endfunction()

function(borvan_teste NOME)
  cmake_parse_arguments(T "MAIN_PROPRIO;SEM_FBCLIENT" "TRAVA" "SOURCES;LIBS;EXCLUIR" ${ARGN})
  if(NOT BORVAN_TESTS)
    return()
  endif()
  if(WIN32 AND NOT BORVAN_SUITES_COMUNS AND NOT T_MAIN_PROPRIO)
    add_executable(${NOME} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()

  add_executable(${NOME} ${T_SOURCES})
  set(BIBLIOTECAS ${T_LIBS})
  if(WIN32)
    list(APPEND BIBLIOTECAS borvan_recursos)
  endif()
  if(NOT WIN32 OR BORVAN_SUITES_COMUNS)
    list(APPEND BIBLIOTECAS borvan_testes)
  endif()
  list(APPEND BIBLIOTECAS GTest::gtest)
  if(NOT T_MAIN_PROPRIO)
    list(APPEND BIBLIOTECAS GTest::gtest_main)
  endif()
  target_link_libraries(${NOME} PRIVATE ${BIBLIOTECAS})
  borvan_codigo_de_teste(${NOME})
  set_target_properties(${NOME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)

  set(DESCOBERTA 60)
  if(WIN32)
    set(DESCOBERTA 120)
    target_compile_options(${NOME} PRIVATE ${BORVAN_SEM_DEPURACAO})
    if(BORVAN_SUITES_COMUNS)
      # GoogleMock's matchers are headers alone, as on Linux, where the
      # suites link GoogleTest only.
      target_include_directories(${NOME} SYSTEM PRIVATE ${BORVAN_GMOCK_INCLUDE})
    endif()
    if(NOT T_SEM_FBCLIENT)
      file(COPY ${BORVAN_FBCLIENT_DLL_ABSOLUTO} DESTINATION ${CMAKE_CURRENT_BINARY_DIR} NO_SOURCE_PERMISSIONS)
    endif()
  endif()

  set(PROPRIEDADES TIMEOUT 300)
  if(T_TRAVA)
    list(APPEND PROPRIEDADES RESOURCE_LOCK ${T_TRAVA})
  endif()
  set(FILTRO)
  if(T_EXCLUIR)
    list(JOIN T_EXCLUIR ":" EXCLUIDOS)
    set(FILTRO TEST_FILTER "-${EXCLUIDOS}")
  endif()
  gtest_discover_tests(${NOME} DISCOVERY_TIMEOUT ${DESCOBERTA} ${FILTRO} PROPERTIES ${PROPRIEDADES})
endfunction()
