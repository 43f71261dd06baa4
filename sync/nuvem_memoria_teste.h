// Both clouds in memory for tests that care about what is asked and posted,
// not about the wire: every client of the factory answers from the same
// settings and records every request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace borvan::teste {

class TNuvemMemoria : public TFabricaHttp {
 public:
  struct TRequisicao {
    std::string Metodo;
    std::string Url;
    std::string Corpo;
  };

  // The answer to every ".../maxCodAtualizacao/empresa/..." GET.
  std::string Marca = "0";
  // The answer to every "opcoes/CodigoMd5/empresa/..." GET.
  std::string CodigoMd5;
  // Status and body of every POST.
  int StatusPost = 200;
  std::string CorpoPost;

  std::vector<TRequisicao> Requisicoes;

  std::unique_ptr<THttpCliente> Criar() override { return std::make_unique<TCliente>(*this); }

  // The POSTs whose URL contains ARecurso, in order.
  std::vector<TRequisicao> Posts(const std::string& ARecurso = "") const {
    std::vector<TRequisicao> posts;
    for (const auto& requisicao : Requisicoes) {
      if (requisicao.Metodo == "POST" && requisicao.Url.find(ARecurso) != std::string::npos) {
        posts.push_back(requisicao);
      }
    }
    return posts;
  }

 private:
  class TCliente : public THttpCliente {
   public:
    explicit TCliente(TNuvemMemoria& ANuvem) : FNuvem(ANuvem) {}
    TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
      FNuvem.Requisicoes.push_back({ARequisicao.Metodo, ARequisicao.Url, ARequisicao.Corpo});
      TRespostaHttp resposta{200, "HTTP/1.1", "OK", ""};
      if (ARequisicao.Metodo == "POST") {
        resposta.Codigo = FNuvem.StatusPost;
        resposta.Corpo = FNuvem.CorpoPost;
      } else if (ARequisicao.Url.find("/maxCodAtualizacao/") != std::string::npos) {
        resposta.Corpo = FNuvem.Marca;
      } else if (ARequisicao.Url.find("/CodigoMd5/") != std::string::npos) {
        resposta.Corpo = FNuvem.CodigoMd5;
      }
      return resposta;
    }

   private:
    TNuvemMemoria& FNuvem;
  };
};

}  // namespace borvan::teste
