#include "platform/processo_windows.h"

#include <thread>

#include "base/erros.h"
#include "platform/handle_windows.h"
#include "platform/texto_windows.h"

namespace borvan {

TSaidaProcesso ExecutarCapturando(std::wstring ALinha, const std::wstring& ADiretorio, DWORD ATempoMs) {
  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  HANDLE leitura = nullptr;
  HANDLE escrita = nullptr;
  if (!::CreatePipe(&leitura, &escrita, &herdavel, 0))
    throw EBorvanErro("CreatePipe: " + MensagemSistema(::GetLastError()));
  const THandle donoLeitura(leitura);
  THandle donoEscrita(escrita);
  ::SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  inicio.dwFlags = STARTF_USESTDHANDLES;
  inicio.hStdInput = nullptr;
  inicio.hStdOutput = escrita;
  inicio.hStdError = escrita;
  PROCESS_INFORMATION processo{};
  if (!::CreateProcessW(nullptr, ALinha.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        ADiretorio.empty() ? nullptr : ADiretorio.c_str(), &inicio, &processo))
    throw EBorvanErro("Não foi possível executar " + Utf8(ALinha) + ": " + MensagemSistema(::GetLastError()));
  const THandle donoProcesso(processo.hProcess);
  const THandle donoLinha(processo.hThread);
  // Only the child holds the writing end now: the reads end with it.
  donoEscrita.Fechar();

  TSaidaProcesso resultado;
  std::thread leitor([&] {
    char bloco[4096];
    DWORD lidos = 0;
    while (::ReadFile(leitura, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) resultado.Saida.append(bloco, lidos);
  });
  if (::WaitForSingleObject(processo.hProcess, ATempoMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(processo.hProcess, WAIT_TIMEOUT);
    ::WaitForSingleObject(processo.hProcess, INFINITE);
  }
  leitor.join();
  ::GetExitCodeProcess(processo.hProcess, &resultado.CodigoSaida);
  return resultado;
}

}  // namespace borvan
