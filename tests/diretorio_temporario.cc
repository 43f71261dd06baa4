#include "tests/diretorio_temporario.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace borvan::teste {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text, as the environment's are, whatever the code page.
fs::path CaminhoFsDe(const std::string& ATexto) { return fs::path(std::u8string(ATexto.begin(), ATexto.end())); }

std::string Texto(const fs::path& ACaminho) {
  const std::u8string texto = ACaminho.u8string();
  return std::string(texto.begin(), texto.end());
}

}  // namespace

// create_directory says whether this call made it, so a name another
// process took at the same moment is passed over, as mkdtemp would.
TDiretorioTemporario::TDiretorioTemporario(const std::string& APrefixo) {
  std::random_device aleatorio;
  const fs::path base = fs::temp_directory_path();
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    char sufixo[16];
    std::snprintf(sufixo, sizeof sufixo, "-%08x", static_cast<unsigned>(aleatorio()));
    const fs::path candidato = base / CaminhoFsDe(APrefixo + sufixo);
    if (fs::create_directory(candidato)) {
      FCaminhoFs = candidato;
      FCaminho = Texto(candidato);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + Texto(base));
}

TDiretorioTemporario::~TDiretorioTemporario() {
  std::error_code erro;
  fs::remove_all(FCaminhoFs, erro);
}

std::string TDiretorioTemporario::Arquivo(const std::string& ANome) const {
  return FCaminho + KSeparador + ANome;
}

std::string LerArquivo(const std::string& ACaminho) {
  std::ifstream arquivo(CaminhoFsDe(ACaminho), std::ios::binary);
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

void GravarArquivo(const fs::path& ACaminho, const std::string& AConteudo) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << AConteudo;
  if (!arquivo) throw std::runtime_error("cannot write " + Texto(ACaminho));
}

void GravarArquivo(const std::string& ACaminho, const std::string& AConteudo) {
  GravarArquivo(CaminhoFsDe(ACaminho), AConteudo);
}

}  // namespace borvan::teste
