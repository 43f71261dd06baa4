// fbclient.dll is loaded at run time: the one beside the executable (the
// installer may ship one) before the Firebird installation's on the
// system's search path.
#include <windows.h>

#include <mutex>
#include <string>

#include "base/erros.h"
#include "platform/firebird.h"
#include "platform/texto_windows.h"

namespace borvan {

Firebird::IMaster* MestreFirebird() {
  static std::mutex trava;
  static Firebird::IMaster* mestre = nullptr;
  std::lock_guard<std::mutex> guarda(trava);
  if (mestre != nullptr) return mestre;

  // The altered search path lets the library find its own companions
  // (zlib1.dll, say) in its own directory.
  const std::wstring aoLado = DiretorioDe(CaminhoModulo()) + L"\\fbclient.dll";
  HMODULE biblioteca = ::LoadLibraryExW(aoLado.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // When a library beside the executable is there but will not load (a
  // 32-bit one, say), that is the reason worth telling.
  DWORD erroAoLado = biblioteca == nullptr ? ::GetLastError() : 0;
  if (erroAoLado != 0 && ::GetFileAttributesW(aoLado.c_str()) == INVALID_FILE_ATTRIBUTES) erroAoLado = 0;
  if (biblioteca == nullptr) biblioteca = ::LoadLibraryW(L"fbclient.dll");
  if (biblioteca == nullptr) {
    const DWORD erro = erroAoLado != 0 ? erroAoLado : ::GetLastError();
    throw EBancoDados("Não foi possível carregar a biblioteca cliente do Firebird (fbclient.dll): " +
                      MensagemSistema(erro));
  }
  using TObterMestre = Firebird::IMaster*(ISC_EXPORT*)();
  auto obter = reinterpret_cast<TObterMestre>(
      reinterpret_cast<void*>(::GetProcAddress(biblioteca, "fb_get_master_interface")));
  if (obter == nullptr) {
    ::FreeLibrary(biblioteca);
    throw EBancoDados("fbclient.dll não é uma biblioteca cliente do Firebird: falta fb_get_master_interface");
  }
  // The library stays loaded for the life of the process: every interface
  // the database layer holds lives in it.
  mestre = obter();
  return mestre;
}

}  // namespace borvan
