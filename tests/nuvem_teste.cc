#include "tests/nuvem_teste.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace borvan::teste {

// Holds a development port for this process: tests of several build
// directories may run at once on one machine, and those ports are fixed.
class TTravaPorta {
 public:
  explicit TTravaPorta(int APorta) {
    std::string caminho = "/tmp/borvan-nuvem-teste-" + std::to_string(APorta) + ".lock";
    FDescritor = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Bounded, so a test that holds the port twice in one process only waits.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FDescritor >= 0 && ::flock(FDescritor, LOCK_EX | LOCK_NB) != 0 &&
           std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~TTravaPorta() {
    if (FDescritor >= 0) ::close(FDescritor);
  }
  TTravaPorta(const TTravaPorta&) = delete;
  TTravaPorta& operator=(const TTravaPorta&) = delete;

 private:
  int FDescritor = -1;
};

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
