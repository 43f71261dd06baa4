#include "tests/passos_falsos.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace borvan::teste {
namespace {

const TRodarPasso* RodarAtual = nullptr;

void RodarFalso(TSincronizador& S, const TEntidade& AEntidade, TNuvem ANuvem);

constexpr std::array<TEntidade, TPassosFalsos::KMaximo> PASSOS = [] {
  std::array<TEntidade, TPassosFalsos::KMaximo> passos{};
  for (TEntidade& passo : passos) {
    passo.Nome = "passo";
    passo.Tabela = "PASSO";
    const TCaminho caminho{
        .Recurso = {"", ""}, .TextoAbertura = "", .TextoFechamento = "", .ExecutarProprio = RodarFalso};
    passo.Quenda = caminho;
    passo.Lumio = caminho;
  }
  return passos;
}();

void RodarFalso(TSincronizador& S, const TEntidade& AEntidade, TNuvem ANuvem) {
  (*RodarAtual)(S, static_cast<int>(&AEntidade - PASSOS.data()) + 1, ANuvem);
}

}  // namespace

TPassosFalsos::TPassosFalsos(TRodarPasso ARodar) : FRodar(std::move(ARodar)) {
  if (RodarAtual != nullptr) throw std::logic_error("one TPassosFalsos at a time");
  RodarAtual = &FRodar;
}

TPassosFalsos::~TPassosFalsos() { RodarAtual = nullptr; }

std::vector<const TEntidade*> TPassosFalsos::Primeiros(size_t AQuantidade) const {
  std::vector<const TEntidade*> passos;
  for (size_t i = 0; i < AQuantidade; ++i) passos.push_back(&PASSOS.at(i));
  return passos;
}

}  // namespace borvan::teste
