// Internal to platform/ and the installer's helper: handles of the service
// control manager, and a stop that waits the way "net stop" does.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handle_windows.h"

namespace borvan {

struct TFecharServico {
  void operator()(SC_HANDLE AHandle) const { ::CloseServiceHandle(AHandle); }
};
using TServicoScm = TPosse<SC_HANDLE, TFecharServico>;

// The local service control manager. Throws EBorvanErro with the reason.
TServicoScm AbrirGerenciador(DWORD AAcesso);

// Asks AServico (opened with SERVICE_STOP and SERVICE_QUERY_STATUS) to
// stop unless it is stopped, and waits for STOPPED for as long as it shows
// progress (its checkpoint moves within its wait hint), then for its
// process to end. Returns true when it stopped; false when it stopped
// showing progress first.
bool PararEEsperar(SC_HANDLE AServico);

}  // namespace borvan
