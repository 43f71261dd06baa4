// The named connection definitions of ConnectionDefs.ini.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// ATexto, the content of an INI file, with section [ASecao] holding
// AValores, read as TDefinicaoConexao::Ler reads it: a key already there
// (names compared without letter case; the first occurrence) gets its new
// value in place, a missing key goes at the end of the section, a missing
// section at the end of the text. Every other line, comment and line end
// stays as it was. nullopt when every value is already as given. Throws
// EBorvanErro when a key or value holds a line break or a NUL, which would
// make another line.
std::optional<std::string> AtualizarSecaoIni(const std::string& ATexto, const std::string& ASecao,
                                             const std::vector<std::pair<std::string, std::string>>& AValores);

}  // namespace borvan
