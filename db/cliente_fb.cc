#include "db/cliente_fb.h"

#include <vector>

#include "platform/firebird.h"

namespace borvan::fb {

Firebird::IMaster* Mestre() {
  // A library that could not be loaded is tried again at the next use.
  static Firebird::IMaster* const mestre = MestreFirebird();
  return mestre;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* const util = Mestre()->getUtilInterface();
  return util;
}

std::string TextoStatus(Firebird::IStatus* AStatus) {
  std::vector<char> buffer(4096);
  Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), AStatus);
  // The library separates its lines with "\n-"; the log wants one line.
  std::string texto;
  for (const char* p = buffer.data(); *p != '\0'; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      if (p[1] == '-') ++p;
      if (!texto.empty() && texto.back() != ' ') texto += ' ';
      continue;
    }
    texto += *p;
  }
  while (!texto.empty() && texto.back() == ' ') texto.pop_back();
  if (texto.empty()) texto = "Unknown database error";
  return texto;
}

}  // namespace borvan::fb
