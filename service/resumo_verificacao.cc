// Apart from the check itself, so an installer's helper can read a report
// without linking the service.
#include <sstream>

#include "service/verificacao.h"

namespace borvan {

TPrimeiraFalha PrimeiraFalha(const std::string& ARelatorio) {
  const std::string falha = "[FALHA] ";
  const std::string oQueFazer = "O que fazer: ";
  TPrimeiraFalha resultado;
  std::istringstream linhas(ARelatorio);
  std::string linha;
  bool achou = false;
  while (std::getline(linhas, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (!achou) {
      if (linha.rfind(falha, 0) == 0) {
        resultado.Linha = linha.substr(falha.size());
        achou = true;
      }
      continue;
    }
    // The advice is the line right under the failure, indented.
    const size_t inicio = linha.find_first_not_of(' ');
    if (inicio != std::string::npos && linha.compare(inicio, oQueFazer.size(), oQueFazer) == 0)
      resultado.OQueFazer = linha.substr(inicio + oQueFazer.size());
    break;
  }
  return resultado;
}

}  // namespace borvan
