#include "platform/servico_windows.h"

#include "base/erros.h"
#include "platform/texto_windows.h"

namespace borvan {
namespace {

bool Consultar(SC_HANDLE AServico, SERVICE_STATUS_PROCESS& AStatus) {
  DWORD tamanho = 0;
  return ::QueryServiceStatusEx(AServico, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&AStatus),
                                sizeof AStatus, &tamanho) != 0;
}

}  // namespace

TServicoScm AbrirGerenciador(DWORD AAcesso) {
  TServicoScm gerenciador(::OpenSCManagerW(nullptr, nullptr, AAcesso));
  if (!gerenciador)
    throw EBorvanErro("Não foi possível abrir o gerenciador de serviços: " + MensagemSistema(::GetLastError()));
  return gerenciador;
}

bool PararEEsperar(SC_HANDLE AServico) {
  SERVICE_STATUS_PROCESS status{};
  if (!Consultar(AServico, status)) return false;
  if (status.dwCurrentState == SERVICE_STOPPED) return true;
  // Its process, so the files it holds are free once we return.
  const THandle processo(status.dwProcessId != 0 ? ::OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId) : nullptr);
  // A running cycle is finished before the service stops; meanwhile it
  // moves its checkpoint. Waited for as long as it does, as "net stop" does.
  // One still starting takes the request once it runs.
  DWORD pontoAnterior = status.dwCheckPoint;
  ULONGLONG ultimoProgresso = ::GetTickCount64();
  for (;;) {
    if (status.dwCurrentState == SERVICE_STOPPED) break;
    const ULONGLONG agora = ::GetTickCount64();
    if (status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_PAUSED) {
      SERVICE_STATUS ignorado{};
      // Refused only while the request cannot be taken yet; any other
      // failure (a handler that no longer answers) ends the wait.
      if (!::ControlService(AServico, SERVICE_CONTROL_STOP, &ignorado) &&
          ::GetLastError() != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
        return false;
    } else if (status.dwCheckPoint != pontoAnterior) {
      pontoAnterior = status.dwCheckPoint;
      ultimoProgresso = agora;
    }
    if (agora - ultimoProgresso > (status.dwWaitHint > 10000 ? status.dwWaitHint : 10000)) {
      return false;
    }
    ::Sleep(100);
    if (!Consultar(AServico, status)) return false;
  }
  if (processo) ::WaitForSingleObject(processo.Valor(), 30000);
  return true;
}

}  // namespace borvan
