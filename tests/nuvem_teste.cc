#include "tests/nuvem_teste.h"

#include <stdexcept>

#include "tests/sistema_teste.h"

namespace borvan::teste {

namespace {

TNuvem NuvemDaPorta(int APorta) {
  if (APorta == 8090) return TNuvem::Quenda;
  if (APorta == 8091) return TNuvem::Lumio;
  throw std::invalid_argument("no cloud has the development port " + std::to_string(APorta));
}

}  // namespace

TNuvemTeste::TNuvemTeste(TNuvem ANuvem) : TNuvemLocal(ANuvem), FServidor(*this) {
  GravarRequisicoes(true);
  FPorta = FServidor.Ligar(0);
  FServidor.Iniciar();
}

TNuvemTeste::TNuvemTeste(int APortaDesenvolvimento)
    : TNuvemLocal(NuvemDaPorta(APortaDesenvolvimento)),
      FTravaPorta(std::make_unique<TTravaPorta>(APortaDesenvolvimento)),
      FServidor(*this) {
  GravarRequisicoes(true);
  FPorta = FServidor.Ligar(APortaDesenvolvimento);
  FServidor.Iniciar();
}

TNuvemTeste::~TNuvemTeste() = default;

std::string TNuvemTeste::UrlBase() const { return "http://127.0.0.1:" + std::to_string(FPorta) + "/api/"; }

}  // namespace borvan::teste
