// A stand-in cloud on loopback HTTP, for the tests about HTTP itself and
// for the built executable: the cloud model, recording every request,
// served on 127.0.0.1. Tests that are not about HTTP hand their requests
// to the model in memory instead (TFabricaHttpMemoria).
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cloud/cliente_nuvem.h"
#include "tests/ambiente_teste.h"
#include "tests/diretorio_temporario.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"
#include "tools/nuvem_local/servidor_nuvem.h"

namespace borvan::teste {

using borvan::TRequisicaoRecebida;
using borvan::TRespostaNuvem;

class TTravaPorta;

class TNuvemTeste : public TNuvemLocal {
 public:
  // ANuvem on a free port.
  explicit TNuvemTeste(TNuvem ANuvem);
  // The cloud of a development port (8090 Quenda, 8091 Lumio) on that
  // very port, for the built executable, which reaches no other. The port
  // is held against the tests of other build directories on the machine
  // while this lives. Throws std::runtime_error when it cannot be bound.
  explicit TNuvemTeste(int APortaDesenvolvimento);
  ~TNuvemTeste();

  int Porta() const { return FPorta; }
  // "http://127.0.0.1:<port>/api/", for TFabricaHttpDesvio::Desviar.
  std::string UrlBase() const;

  // While held, every request is recorded and answered, and the answer
  // then waits until Liberar() or destruction: a cloud that stalls.
  void Reter() { FServidor.Reter(); }
  void Liberar() { FServidor.Liberar(); }

 private:
  std::unique_ptr<TTravaPorta> FTravaPorta;  // before the server: released after it stops
  TServidorNuvem FServidor;
  int FPorta = 0;
};

// Both clouds answering in memory and recording every request: 4242 to
// every GET, an accepted POST.
class TNuvensEmMemoria : public ::testing::Test {
 protected:
  TNuvensEmMemoria() {
    for (TNuvemLocal* nuvem : {&FQuenda, &FLumio}) {
      nuvem->GravarRequisicoes(true);
      nuvem->Responder("GET", "", 200, "4242");
      nuvem->Responder("POST", "", 200, "ignored body");
    }
  }

  TDiretorioTemporario FDiretorio;
  TAmbienteTeste FAmbiente{FDiretorio.Caminho()};
  TNuvemLocal FQuenda{TNuvem::Quenda};
  TNuvemLocal FLumio{TNuvem::Lumio};
  TFabricaHttpMemoria FHttp{FQuenda, FLumio};
  TAcessoNuvem FNuvem{FAmbiente, FHttp};
};

}  // namespace borvan::teste
