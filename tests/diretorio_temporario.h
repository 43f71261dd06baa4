// A fresh directory under the system's temporary directory, removed with
// everything in it, and whole-file helpers for tests.
#pragma once

#include <filesystem>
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
  // The directory's name starts with APrefixo (UTF-8; any characters a
  // file name may hold, so tests can put non-ASCII names in the path).
  explicit TDiretorioTemporario(const std::string& APrefixo = "borvan-teste");
  ~TDiretorioTemporario();
  TDiretorioTemporario(const TDiretorioTemporario&) = delete;
  TDiretorioTemporario& operator=(const TDiretorioTemporario&) = delete;

  // The path as UTF-8 text, the form TAmbiente takes.
  const std::string& Caminho() const { return FCaminho; }
  // The same path for the standard library and the system's wide-character
  // calls.
  const std::filesystem::path& CaminhoFs() const { return FCaminhoFs; }
  // Caminho() + KSeparador + ANome.
  std::string Arquivo(const std::string& ANome) const;

 private:
  std::filesystem::path FCaminhoFs;
  std::string FCaminho;
};

// Whole-file helpers for tests; text paths are UTF-8.
std::string LerArquivo(const std::string& ACaminho);
void GravarArquivo(const std::filesystem::path& ACaminho, const std::string& AConteudo);
void GravarArquivo(const std::string& ACaminho, const std::string& AConteudo);

}  // namespace borvan::teste
