// The named connection definitions of ConnectionDefs.ini.
#pragma once

#include <string>

#include "base/ambiente.h"

namespace borvan {

// One named definition of ConnectionDefs.ini.
struct TDefinicaoConexao {
  std::string DriverID;      // must be "FB"
  std::string Server;        // host exactly as written (may be "host/port")
  std::string Database;      // path on that server
  std::string CharacterSet;  // "UTF8" when absent

  // Reads section [ASecao] of the INI file AArquivo. A missing file,
  // section or key (or a DriverID other than FB) throws EBorvanErro
  // naming the file and what is missing.
  static TDefinicaoConexao Ler(TAmbiente& AAmbiente, const std::string& AArquivo,
                               const std::string& ASecao);
  // The same over ATexto, the file's content; AArquivo only names it in
  // the messages.
  static TDefinicaoConexao Interpretar(const std::string& ATexto, const std::string& AArquivo,
                                       const std::string& ASecao);
  // Server + ":" + Database.
  std::string TextoConexao() const;
};

}  // namespace borvan
