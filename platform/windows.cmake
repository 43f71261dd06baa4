# The event log's messages: windmc makes the ids' header (for
# eventos_windows.cc) and the message table the resources link in.
find_program(BORVAN_WINDMC NAMES ${BORVAN_MINGW}-windmc windmc REQUIRED)
set(BORVAN_MENSAGENS ${CMAKE_CURRENT_SOURCE_DIR}/mensagens_windows.mc)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/mensagens_windows.h ${CMAKE_CURRENT_BINARY_DIR}/MSG00416.bin
  COMMAND ${BORVAN_WINDMC} -h ${CMAKE_CURRENT_BINARY_DIR} -r ${CMAKE_CURRENT_BINARY_DIR} ${BORVAN_MENSAGENS}
  DEPENDS ${BORVAN_MENSAGENS}
  VERBATIM)

# The Windows platform: the environment, WinHTTP, the service control
# manager, the event log, and fbclient.dll loaded at run time.
add_library(borvan_platform STATIC
  ambiente_windows.cc
  eventos_windows.cc
  firebird_windows.cc
  hospedeiro_windows.cc
  http_comum.cc
  http_winhttp.cc
  processo_windows.cc
  servico_windows.cc
  texto_windows.cc
  ${CMAKE_CURRENT_BINARY_DIR}/mensagens_windows.h
  ${CMAKE_CURRENT_BINARY_DIR}/MSG00416.bin)
target_include_directories(borvan_platform SYSTEM PUBLIC ${FIREBIRD_INCLUDE_DIR})
target_include_directories(borvan_platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(borvan_platform PUBLIC borvan_base winhttp version iphlpapi ws2_32 advapi32 Threads::Threads)

# borvan_recursos(ALVO VERSAO): the resources of an executable (version
# VERSAO, four numbers; the icon; the message table) as an object library
# of its own: in a static library nothing would pull them in.
function(borvan_recursos ALVO VERSAO)
  string(REPLACE "." ";" PARTES ${VERSAO})
  list(GET PARTES 0 PROJECT_VERSION_MAJOR)
  list(GET PARTES 1 PROJECT_VERSION_MINOR)
  list(GET PARTES 2 PROJECT_VERSION_PATCH)
  list(GET PARTES 3 PROJECT_VERSION_TWEAK)
  set(PROJECT_VERSION ${VERSAO})
  set(BORVAN_VERSAO_PRODUTO "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  set(BORVAN_VERSAO_PRODUTO_VIRGULAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(BORVAN_ICONE ${CMAKE_SOURCE_DIR}/packaging/windows/BorvanService.ico)
  set(RC ${CMAKE_CURRENT_BINARY_DIR}/${ALVO}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/platform/recursos_windows.rc.in ${RC} @ONLY)
  set_source_files_properties(${RC} PROPERTIES OBJECT_DEPENDS
                              "${BORVAN_ICONE};${CMAKE_BINARY_DIR}/platform/MSG00416.bin")
  add_library(${ALVO} OBJECT ${RC})
  # windres finds the compiled message table there.
  target_include_directories(${ALVO} PRIVATE ${CMAKE_BINARY_DIR}/platform)
  add_dependencies(${ALVO} borvan_platform)
endfunction()
borvan_recursos(borvan_recursos ${PROJECT_VERSION})

# The HTTP client's suite is Linux's own (http_test.cc), on the raw server
# and stand-in cloud of the shared suites' helpers, so it builds where
# they do; http_winhttp_test.cc holds what only WinHTTP has.
set(BORVAN_TESTES_HTTP)
if(BORVAN_SUITES_COMUNS)
  set(BORVAN_TESTES_HTTP http_test.cc http_winhttp_test.cc)
endif()

# wine's service manager starts one service at a time: the tests that
# register and start services take turns, and so do the rest, for brevity.
# The executable's main (tests/windows) also runs its child modes; the
# library test places fbclient.dll beside it itself.
borvan_teste(platform_windows_test MAIN_PROPRIO SEM_FBCLIENT TRAVA borvan_scm_wine
  SOURCES ambiente_windows_test.cc firebird_windows_test.cc hospedeiro_windows_test.cc ${BORVAN_TESTES_HTTP}
          ${CMAKE_SOURCE_DIR}/tests/windows/teste_windows_main.cc
  LIBS borvan_testes_windows borvan_platform)
if(TARGET platform_windows_test)
  target_link_libraries(platform_windows_test PRIVATE shell32)
  # Seen from wine, the Linux root is drive Z:.
  target_compile_definitions(platform_windows_test PRIVATE BORVAN_FBCLIENT_DLL="Z:${BORVAN_FBCLIENT_DLL_ABSOLUTO}")
endif()
