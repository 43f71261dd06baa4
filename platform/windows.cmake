# The Windows platform: the environment, WinHTTP, the service control
# manager, and fbclient.dll loaded at run time.
add_library(borvan_platform STATIC
  ambiente_windows.cc
  firebird_windows.cc
  hospedeiro_windows.cc
  http_comum.cc
  http_winhttp.cc
  texto_windows.cc)
target_include_directories(borvan_platform SYSTEM PUBLIC ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(borvan_platform PUBLIC borvan_base winhttp version iphlpapi ws2_32 advapi32 Threads::Threads)

# The version resource, linked into the executable as an object of its own
# (in a static library nothing would pull it in).
configure_file(versao_windows.rc.in ${CMAKE_CURRENT_BINARY_DIR}/versao_windows.rc @ONLY)
add_library(borvan_versao OBJECT ${CMAKE_CURRENT_BINARY_DIR}/versao_windows.rc)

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
