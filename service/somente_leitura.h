// What /CHECK and /STATUS look through: the real environment and HTTP,
// except that nothing is written and nothing is sent. They run beside a
// service that may be working; appending to the log, rotating it,
// reporting to the event log or posting to a cloud would change what they
// examine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/ambiente.h"
#include "base/erros.h"
#include "platform/http.h"

namespace borvan {

class TAmbienteSemEscrita : public TAmbienteWrapper {
 public:
  using TAmbienteWrapper::TAmbienteWrapper;

  void AcrescentarExclusivo(const std::string& ACaminho, std::string_view) override { Recusar("grava", ACaminho); }
  void CopiarArquivo(const std::string& AOrigem, const std::string&) override { Recusar("copia", AOrigem); }
  void ExcluirArquivo(const std::string& ACaminho) override { Recusar("exclui", ACaminho); }
  void SubstituirArquivo(const std::string& ACaminho, std::string_view) override { Recusar("grava", ACaminho); }
  void RegistrarEventoSistema(const std::string&, const std::string&, TTipoEvento) override {}

 private:
  [[noreturn]] static void Recusar(const char* AVerbo, const std::string& ACaminho) {
    throw EBorvanErro(std::string("A verificação não ") + AVerbo + " arquivos: " + ACaminho);
  }
};

// Clients that hand GETs to the real ones and refuse anything else before
// it leaves, with a transport failure. As thread-safe as the real factory.
class TFabricaHttpSoConsulta : public TFabricaHttp {
 public:
  explicit TFabricaHttpSoConsulta(TFabricaHttp& AReal) : FReal(AReal) {}

  std::unique_ptr<THttpCliente> Criar() override { return std::make_unique<TCliente>(FReal.Criar()); }

 private:
  class TCliente : public THttpCliente {
   public:
    explicit TCliente(std::unique_ptr<THttpCliente> AReal) : FReal(std::move(AReal)) {}
    TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
      if (ARequisicao.Metodo != "GET")
        throw ENuvem("REST request failed: a verificação não envia " + ARequisicao.Metodo);
      return FReal->Executar(ARequisicao);
    }

   private:
    std::unique_ptr<THttpCliente> FReal;
  };

  TFabricaHttp& FReal;
};

}  // namespace borvan
