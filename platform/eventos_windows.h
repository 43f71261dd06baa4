// Internal to platform/: the system event log on Windows. Each entry
// carries the id of a message of the executable's own table
// (mensagens_windows.mc) whose text is the entry's, so Event Viewer shows
// it as written; for that, each source is registered under the
// Application log with the executable as its message file.
#pragma once

#include <windows.h>

#include <string>

#include "base/ambiente.h"

namespace borvan {

// The entry's type (EVENTLOG_ERROR_TYPE, ...) and the id of its message.
WORD TipoEventoWindows(TTipoEvento ATipo);
DWORD IdEventoWindows(TTipoEvento ATipo);

// Registers AOrigem with AExecutavel (an absolute path) as its message
// file, for the three types. Throws EBorvanErro with the reason.
void RegistrarOrigemEventos(const std::string& AOrigem, const std::string& AExecutavel);
// Removes AOrigem's registration; one that is not there is no error.
// Throws EBorvanErro with the reason.
void RemoverOrigemEventos(const std::string& AOrigem);

}  // namespace borvan
