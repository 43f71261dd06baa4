#include "platform/eventos_windows.h"

#include "base/erros.h"
#include "mensagens_windows.h"
#include "platform/handle_windows.h"
#include "platform/texto_windows.h"

namespace borvan {
namespace {

const wchar_t* const KChaveAplicacao = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

}  // namespace

WORD TipoEventoWindows(TTipoEvento ATipo) {
  switch (ATipo) {
    case TTipoEvento::Erro: return EVENTLOG_ERROR_TYPE;
    case TTipoEvento::Aviso: return EVENTLOG_WARNING_TYPE;
    case TTipoEvento::Informacao: break;
  }
  return EVENTLOG_INFORMATION_TYPE;
}

DWORD IdEventoWindows(TTipoEvento ATipo) {
  switch (ATipo) {
    case TTipoEvento::Erro: return BORVAN_EVENTO_ERRO;
    case TTipoEvento::Aviso: return BORVAN_EVENTO_AVISO;
    case TTipoEvento::Informacao: break;
  }
  return BORVAN_EVENTO_INFORMACAO;
}

void RegistrarOrigemEventos(const std::string& AOrigem, const std::string& AExecutavel) {
  HKEY bruta = nullptr;
  LONG erro = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (KChaveAplicacao + Utf16(AOrigem)).c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &bruta, nullptr);
  if (erro != ERROR_SUCCESS)
    throw EBorvanErro("Não foi possível registrar a origem de eventos " + AOrigem + ": " + MensagemSistema(erro));
  const TChaveRegistro chave(bruta);
  const std::wstring arquivo = Utf16(AExecutavel);
  const DWORD tipos = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  erro = ::RegSetValueExW(chave.Valor(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                          reinterpret_cast<const BYTE*>(arquivo.c_str()),
                          static_cast<DWORD>((arquivo.size() + 1) * sizeof(wchar_t)));
  if (erro == ERROR_SUCCESS)
    erro = ::RegSetValueExW(chave.Valor(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tipos),
                            sizeof tipos);
  if (erro != ERROR_SUCCESS)
    throw EBorvanErro("Não foi possível registrar a origem de eventos " + AOrigem + ": " + MensagemSistema(erro));
}

void RemoverOrigemEventos(const std::string& AOrigem) {
  const LONG erro = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (KChaveAplicacao + Utf16(AOrigem)).c_str());
  if (erro != ERROR_SUCCESS && erro != ERROR_FILE_NOT_FOUND)
    throw EBorvanErro("Não foi possível remover a origem de eventos " + AOrigem + ": " + MensagemSistema(erro));
}

}  // namespace borvan
