// The reading of ConnectionDefs.ini over any bytes: a definition that
// keeps its promises, or an EBorvanErro naming the file; nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/erros.h"
#include "db/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string arquivo = "/opt/borvan/ConnectionDefs.ini";
  const std::string texto(reinterpret_cast<const char*>(AData), ASize);
  try {
    const borvan::TDefinicaoConexao definicao = borvan::TDefinicaoConexao::Interpretar(texto, arquivo, "Borvan");
    const bool fb = definicao.DriverID.size() == 2 && (definicao.DriverID[0] | 0x20) == 'f' &&
                    (definicao.DriverID[1] | 0x20) == 'b';
    if (!fb || definicao.Server.empty() || definicao.Database.empty() || definicao.CharacterSet.empty()) {
      std::fprintf(stderr, "definition read without DriverID FB, Server, Database or CharacterSet\n");
      std::abort();
    }
  } catch (const borvan::EBorvanErro& erro) {
    if (std::string(erro.what()).find(arquivo) == std::string::npos) {
      std::fprintf(stderr, "error does not name the file: %s\n", erro.what());
      std::abort();
    }
  }
  // Any other exception escapes and libFuzzer reports it.
  return 0;
}
