// The stand-in cloud is one cloud whatever carries the requests: the
// service's own clients get the same answers and leave the same memory in
// it in memory and over loopback HTTP, scripted answers win over the cloud
// without touching its memory, and each transport does what only it can.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/erros.h"
#include "cloud/cliente_nuvem.h"
#include "platform/plataforma.h"
#include "support/json.h"
#include "tests/ambiente_teste.h"
#include "tests/diretorio_temporario.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"
#include "tools/nuvem_local/servidor_nuvem.h"

namespace borvan {
namespace {

using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr const char* MAX_CLIENTES = "clientes/maxCodAtualizacao/empresa/";

TJsonEscritor Lote(const std::string& AEmpresa, const std::vector<int>& ACodigos) {
  TJsonEscritor json;
  json.IniciarArray();
  for (int codigo : ACodigos) {
    json.IniciarObjeto();
    json.Texto("empresaId", AEmpresa);
    json.Inteiro("codAtualizacao", codigo);
    json.FinalizarObjeto();
  }
  json.FinalizarArray();
  return json;
}

// The message of the ENuvem AChamar throws, "" when it throws none.
template <class TChamada>
std::string Erro(TChamada AChamar) {
  try {
    AChamar();
  } catch (const ENuvem& erro) {
    return erro.what();
  }
  return "";
}

// Both clouds behind one transport: in memory (false) or on loopback HTTP
// through the platform's client (true).
class TransporteTeste : public ::testing::TestWithParam<bool> {
 protected:
  TransporteTeste() {
    for (TNuvemLocal* nuvem : {&FQuenda, &FLumio}) nuvem->GravarRequisicoes(true);
    if (!GetParam()) return;
    for (auto [nuvem, servidor] : {std::pair{&FQuenda, &FServidorQuenda}, std::pair{&FLumio, &FServidorLumio}}) {
      const int porta = servidor->Ligar(0);
      servidor->Iniciar();
      FDesvio.Desviar(nuvem->Nuvem(), "http://127.0.0.1:" + std::to_string(porta) + "/api/");
    }
  }

  teste::TDiretorioTemporario FDiretorio;
  teste::TAmbienteTeste FAmbiente{FDiretorio.Caminho()};
  TNuvemLocal FQuenda{TNuvem::Quenda};
  TNuvemLocal FLumio{TNuvem::Lumio};
  TFabricaHttpMemoria FMemoria{FQuenda, FLumio};
  TServidorNuvem FServidorQuenda{FQuenda};
  TServidorNuvem FServidorLumio{FLumio};
  std::unique_ptr<TFabricaHttp> FCurl = CriarFabricaHttp();
  TFabricaHttpDesvio FDesvio{*FCurl};
  TAcessoNuvem FAcesso{FAmbiente, GetParam() ? static_cast<TFabricaHttp&>(FDesvio) : FMemoria};
};

INSTANTIATE_TEST_SUITE_P(EmMemoriaEHttp, TransporteTeste, ::testing::Bool(),
                         [](const auto& AInfo) { return AInfo.param ? "Http" : "Memoria"; });

TEST_P(TransporteTeste, OsClientesDoServicoTemAsMesmasRespostas) {
  // A company id with a slash goes escaped and is one company to the cloud.
  TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("clientes", Lote("a/b", {7, 12, 9}));
  EXPECT_EQ(TClienteNuvem(FAcesso, TNuvem::Lumio).MaxCodigoAtualizacao(MAX_CLIENTES, "a/b"), 12);
  EXPECT_EQ(TClienteNuvem(FAcesso, TNuvem::Lumio).MaxCodigoAtualizacao(MAX_CLIENTES, "a"), 0);
  EXPECT_EQ(TClienteNuvem(FAcesso, TNuvem::Quenda).MaxCodigoAtualizacao(MAX_CLIENTES, "a/b"), 0);  // the other cloud

  TJsonEscritor opcoes;
  opcoes.IniciarObjeto();
  opcoes.Texto("empresaId", "a/b");
  opcoes.Texto("md5Atualizacao", "9e107d9d");
  opcoes.FinalizarObjeto();
  TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("opcoes", opcoes);
  EXPECT_EQ(TClienteNuvem(FAcesso, TNuvem::Lumio).Consultar("opcoes/CodigoMd5/empresa/", "a/b"), "9e107d9d");

  // Refusals: the body of a 4xx, the status line of a 5xx.
  EXPECT_EQ(Erro([&] { TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("clientes", opcoes); }),
            "Corpo inválido: esperado um array de objetos");
  FQuenda.DefinirIndisponivel(true);
  EXPECT_EQ(Erro([&] { TClienteNuvem(FAcesso, TNuvem::Quenda).MaxCodigoAtualizacao("vendas/maxCodAtualizacao/empresa/", "1"); }),
            "HTTP/1.1 503 Service Unavailable");

  const auto recebidas = FLumio.Requisicoes();
  ASSERT_EQ(recebidas.size(), 6u);
  EXPECT_EQ(recebidas[1].Caminho, "/api/clientes/maxCodAtualizacao/empresa/a%2Fb");
  EXPECT_EQ(recebidas[1].Recurso, "clientes/maxCodAtualizacao/empresa/a%2Fb");
  EXPECT_EQ(recebidas[0].Cabecalho("authorization"), std::string("Bearer ") + TOKEN_BORVAN);
  EXPECT_EQ(recebidas[0].Cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(recebidas[0].Corpo, Lote("a/b", {7, 12, 9}).Conteudo());
}

TEST_P(TransporteTeste, RespostaRoteirizadaVenceANuvemENadaGuarda) {
  TClienteNuvem servico(FAcesso, TNuvem::Lumio);
  FLumio.Responder("POST", "clientes", 200, "");
  FLumio.Responder("GET", "clientes/maxCodAtualizacao", 200, "5");
  FLumio.Responder("clientes/maxCodAtualizacao/empresa/7", 404, "empresa 7 desconhecida");

  servico.Enviar("clientes", Lote("8", {40}));
  EXPECT_EQ(servico.MaxCodigoAtualizacao(MAX_CLIENTES, "8"), 5);
  // The longest prefix wins, whatever the method.
  EXPECT_EQ(Erro([&] { servico.MaxCodigoAtualizacao(MAX_CLIENTES, "7"); }), "empresa 7 desconhecida");
  // A function answers everything.
  FLumio.RespondaCom([](const std::string& AMetodo, const std::string& ARecurso, const std::string&) {
    return TRespostaNuvem{200, AMetodo + " " + ARecurso == "GET clientes/maxCodAtualizacao/empresa/7" ? "70" : ""};
  });
  EXPECT_EQ(servico.MaxCodigoAtualizacao(MAX_CLIENTES, "7"), 70);

  // Back to the cloud itself: the scripted post left no mark.
  FLumio.RestaurarRespostas();
  EXPECT_EQ(servico.MaxCodigoAtualizacao(MAX_CLIENTES, "8"), 0);
  servico.Enviar("clientes", Lote("8", {40}));
  EXPECT_EQ(servico.MaxCodigoAtualizacao(MAX_CLIENTES, "8"), 40);
}

// A scripted answer held for a while, as a cloud far away answers: that
// late over HTTP, at once in memory.
TEST_P(TransporteTeste, RespostaRetidaChegaTardePorHttpENaHoraEmMemoria) {
  FLumio.RespondaCom([](const std::string&, const std::string&, const std::string&) {
    TRespostaNuvem resposta;
    resposta.Retencao = 300ms;
    return resposta;
  });
  const auto inicio = std::chrono::steady_clock::now();
  TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("clientes", Lote("1", {1}));
  const auto duracao = std::chrono::steady_clock::now() - inicio;
  if (GetParam()) {
    EXPECT_GE(duracao, 300ms);
  } else {
    EXPECT_LT(duracao, 300ms);
  }
}

TEST_P(TransporteTeste, RespostaCortadaEhFalhaDeTransporteComOsDadosGuardados) {
  FLumio.Recusar(LerCorte("lumio:clientes=1"));
  EXPECT_THAT(Erro([&] { TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("clientes", Lote("1", {30})); }),
              StartsWith("REST request failed: "));
  EXPECT_EQ(TClienteNuvem(FAcesso, TNuvem::Lumio).MaxCodigoAtualizacao(MAX_CLIENTES, "1"), 30);
}

TEST_P(TransporteTeste, ContaPedidosBytesEConexoesMesmoSemGravar) {
  FLumio.GravarRequisicoes(false);
  const TJsonEscritor lote = Lote("1", {1, 2});
  {
    // One client, one connection, however many requests.
    TClienteNuvem servico(FAcesso, TNuvem::Lumio);
    servico.MaxCodigoAtualizacao(MAX_CLIENTES, "1");
    servico.Enviar("clientes", lote);
    servico.Enviar("clientes", lote);
  }
  TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("produtos", lote);

  const TContagemNuvem contagem = FLumio.Contagem();
  EXPECT_EQ(contagem.Requisicoes, 4u);
  EXPECT_EQ(contagem.Gets, 1u);
  EXPECT_EQ(contagem.Posts, 3u);
  EXPECT_EQ(contagem.BytesRecebidos, 3 * lote.Conteudo().size());
  EXPECT_EQ(contagem.Conexoes, 2u);
  EXPECT_TRUE(FLumio.Requisicoes().empty());
  EXPECT_EQ(FQuenda.Contagem().Requisicoes, 0u);

  FLumio.ZerarContagem();
  TClienteNuvem(FAcesso, TNuvem::Lumio).Enviar("clientes", lote);
  EXPECT_EQ(FLumio.Contagem().Requisicoes, 1u);
  EXPECT_EQ(FLumio.Contagem().Conexoes, 1u);
}

// Both base URLs of a cloud reach it, and nothing else reaches any.
TEST_P(TransporteTeste, CadaUrlBaseChegaASuaNuvem) {
  const struct {
    std::string Base;
    TNuvemLocal* Nuvem;  // nullptr: no cloud
  } casos[] = {
      {UrlProducao(TNuvem::Quenda), &FQuenda},    {UrlDesenvolvimento(TNuvem::Quenda), &FQuenda},
      {UrlProducao(TNuvem::Lumio), &FLumio},      {UrlDesenvolvimento(TNuvem::Lumio), &FLumio},
      {"https://api.quenda.com.br/v2/", nullptr}, {"http://localhost:8092/api/", nullptr},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Base);
    FQuenda.Limpar();
    FLumio.Limpar();
    TRequisicaoHttp requisicao;
    requisicao.Metodo = "GET";
    requisicao.Url = caso.Base + "clientes/maxCodAtualizacao/empresa/1";
    requisicao.Cabecalhos = {{"Authorization", "Bearer x"}};
    requisicao.TempoLimiteMs = 5000;
    auto cliente = FAcesso.Http.Criar();
    if (caso.Nuvem == nullptr) {
      EXPECT_THAT(Erro([&] { cliente->Executar(requisicao); }), StartsWith("REST request failed: "));
      EXPECT_TRUE(FQuenda.Requisicoes().empty());
      EXPECT_TRUE(FLumio.Requisicoes().empty());
      continue;
    }
    const TRespostaHttp resposta = cliente->Executar(requisicao);
    EXPECT_EQ(resposta.Codigo, 200);
    EXPECT_EQ(resposta.Corpo, "0");
    TNuvemLocal& outra = caso.Nuvem == &FQuenda ? FLumio : FQuenda;
    ASSERT_EQ(caso.Nuvem->Requisicoes().size(), 1u);
    EXPECT_EQ(caso.Nuvem->Requisicoes()[0].Caminho, "/api/clientes/maxCodAtualizacao/empresa/1");
    EXPECT_TRUE(outra.Requisicoes().empty());
  }
}

// Stalls need a connection to hold: over HTTP only.
TEST(ServidorNuvemTeste, RespostaRetidaEsperaLiberarOuParar) {
  TNuvemLocal nuvem(TNuvem::Quenda);
  nuvem.GravarRequisicoes(true);
  TServidorNuvem servidor(nuvem);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(servidor.Ligar(0)) + "/api/clientes/maxCodAtualizacao/empresa/1";
  servidor.Iniciar();
  const auto curl = CriarFabricaHttp();
  const auto perguntar = [&] {
    return std::async(std::launch::async, [&] {
      TRequisicaoHttp requisicao;
      requisicao.Metodo = "GET";
      requisicao.Url = url;
      requisicao.Cabecalhos = {{"Authorization", "Bearer x"}};
      requisicao.TempoLimiteMs = 60000;
      return curl->Criar()->Executar(requisicao).Codigo;
    });
  };

  servidor.Reter();
  auto primeira = perguntar();
  ASSERT_TRUE(nuvem.AguardarRequisicoes(1));
  // Received and answered by the cloud, but the answer is held.
  EXPECT_EQ(primeira.wait_for(0s), std::future_status::timeout);
  servidor.Liberar();
  EXPECT_EQ(primeira.get(), 200);

  // A stop lets a held answer go rather than wait for a release.
  servidor.Reter();
  auto segunda = perguntar();
  ASSERT_TRUE(nuvem.AguardarRequisicoes(2));
  servidor.Parar();
  EXPECT_EQ(segunda.get(), 200);
}

}  // namespace
}  // namespace borvan
