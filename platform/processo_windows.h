// Internal to platform/, the Windows tests and the installer's helper: a
// program run with its standard output and error captured.
#pragma once

#include <windows.h>

#include <string>

namespace borvan {

struct TSaidaProcesso {
  DWORD CodigoSaida = 0;
  std::string Saida;  // standard output and error, as the program wrote them
};

// Runs ALinha (the program, quoted, then its arguments) without a window,
// in ADiretorio (this process's current directory when empty), and waits
// ATempoMs at most; one that takes longer is killed, with exit code
// WAIT_TIMEOUT. Throws EBorvanErro when it cannot be started.
TSaidaProcesso ExecutarCapturando(std::wstring ALinha, const std::wstring& ADiretorio = L"",
                                  DWORD ATempoMs = INFINITE);

}  // namespace borvan
