// A fresh directory under the system's temporary directory, removed with
// everything in it.
#pragma once

#include <string>

namespace borvan::teste {

// The separator of the platform's paths, as TAmbiente::Separador gives it.
#ifdef _WIN32
inline constexpr char KSeparador = '\\';
#else
inline constexpr char KSeparador = '/';
#endif

class TDiretorioTemporario {
 public:
  TDiretorioTemporario();
  ~TDiretorioTemporario();
  TDiretorioTemporario(const TDiretorioTemporario&) = delete;
  TDiretorioTemporario& operator=(const TDiretorioTemporario&) = delete;

  const std::string& Caminho() const { return FCaminho; }
  // Caminho() + KSeparador + ANome.
  std::string Arquivo(const std::string& ANome) const;

 private:
  std::string FCaminho;
};

// Whole-file helpers for tests.
std::string LerArquivo(const std::string& ACaminho);
void GravarArquivo(const std::string& ACaminho, const std::string& AConteudo);

}  // namespace borvan::teste
