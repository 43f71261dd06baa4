// The cloud client's rules, through real exchanges with stand-in clouds on
// loopback HTTP: base URL choice, headers, status handling and the reading
// of a high-water mark; then, in memory, how a company id and a refusal
// reach the resources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cloud/cliente_nuvem.h"
#include "platform/plataforma.h"
#include "base/erros.h"
#include "support/json.h"
#include "tests/ambiente_teste.h"
#include "tests/diretorio_temporario.h"
#include "tests/nuvem_teste.h"
#include "tests/servidor_bruto.h"

namespace borvan {
namespace {

// Resources of the Quenda customers and sales, and of the Lumio options.
constexpr const char* MAX_CLIENTES = "clientes/maxCodAtualizacao/empresa/";
constexpr const char* MAX_VENDAS = "vendas/maxCodAtualizacao/empresa/";
constexpr const char* MD5_OPCOES = "opcoes/CodigoMd5/empresa/";

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The platform's HTTP client, its requests for each cloud taken to
// whatever stand-in the test puts on a loopback port.
class TComNuvens : public ::testing::Test {
 protected:
  void Desviar(const teste::TNuvemTeste& ANuvem) { FHttp.Desviar(ANuvem.Nuvem(), ANuvem.UrlBase()); }

  teste::TDiretorioTemporario FDiretorio;
  teste::TAmbienteTeste FAmbiente{FDiretorio.Caminho()};
  std::unique_ptr<TFabricaHttp> FReal = CriarFabricaHttp();
  TFabricaHttpDesvio FHttp{*FReal};
  TAcessoNuvem FNuvem{FAmbiente, FHttp};
};

TJsonEscritor UmCliente() {
  TJsonEscritor json;
  json.IniciarArray();
  json.IniciarObjeto();
  json.Texto("empresaId", "emp-1");
  json.Texto("nome", "Jo\xC3\xA3o");
  json.Inteiro("codAtualizacao", 5012);
  json.FinalizarObjeto();
  json.FinalizarArray();
  return json;
}

TEST(BaseClientTest, MarkerBesideTheExecutableIsReadAtEveryConstruction) {
  teste::TDiretorioTemporario diretorio;
  teste::TAmbienteTeste ambiente(diretorio.Caminho());
  auto http = CriarFabricaHttp();
  TAcessoNuvem FNuvem{ambiente, *http};
  const std::string marcador = diretorio.Arquivo("Eh.Programador");
  const struct {
    bool Marcador;
    const char* Quenda;
    const char* Lumio;
  } estados[] = {
      {false, "https://api.quenda.com.br/api/", "https://api.lumio.com.br/api/"},
      {true, "http://localhost:8090/api/", "http://localhost:8091/api/"},
      {false, "https://api.quenda.com.br/api/", "https://api.lumio.com.br/api/"},
  };
  for (const auto& estado : estados) {
    SCOPED_TRACE(estado.Marcador ? "with marker" : "without marker");
    if (estado.Marcador) teste::GravarArquivo(marcador, "");
    else std::remove(marcador.c_str());
    EXPECT_EQ(EhProgramador(ambiente), estado.Marcador);
    EXPECT_EQ(TClienteNuvem(FNuvem, TNuvem::Quenda).UrlBase(), estado.Quenda);
    EXPECT_EQ(TClienteNuvem(FNuvem, TNuvem::Lumio).UrlBase(), estado.Lumio);
  }
}

TEST(BaseClientTest, MarkerInTheCurrentDirectoryDoesNotCount) {
  teste::TDiretorioTemporario executavel;
  teste::TDiretorioTemporario atual;
  teste::GravarArquivo(atual.Arquivo("Eh.Programador"), "");
  teste::TAmbienteTeste ambiente(executavel.Caminho());
  const auto anterior = std::filesystem::current_path();
  std::filesystem::current_path(atual.Caminho());
  bool programador = EhProgramador(ambiente);
  std::filesystem::current_path(anterior);
  EXPECT_FALSE(programador);
}

TEST(BaseClientTest, TokenIsAJsonWebTokenOf203Characters) {
  const std::string token = TOKEN_BORVAN;
  ASSERT_EQ(token.size(), 203u);
  const size_t ponto1 = token.find('.');
  const size_t ponto2 = token.find('.', ponto1 + 1);
  ASSERT_NE(ponto2, std::string::npos);
  EXPECT_EQ(ponto1, 36u);
  EXPECT_EQ(ponto2 - ponto1 - 1, 122u);
  EXPECT_EQ(token.size() - ponto2 - 1, 43u);
  const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (const std::string& segmento :
       {token.substr(0, ponto1), token.substr(ponto1 + 1, ponto2 - ponto1 - 1), token.substr(ponto2 + 1)})
    EXPECT_EQ(segmento.find_first_not_of(alfabeto), std::string::npos) << segmento;
  // {"alg":"HS256","typ":"JWT"}
  EXPECT_EQ(token.substr(0, ponto1), "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9");
}

struct TCasoStatus {
  int Status;
  const char* Corpo;
  bool Falha;            // the client throws
  const char* Mensagem;  // its message
};

TEST_F(TComNuvens, StatusDecidesBetweenResultBodyAsErrorAndStatusLine) {
  teste::TNuvemTeste nuvem(TNuvem::Quenda);
  Desviar(nuvem);
  const TCasoStatus casos[] = {
      {200, "57", false, ""},
      {302, "8", false, ""},
      {399, "12", false, ""},
      {400, "Requisi\xC3\xA7\xC3\xA3o inv\xC3\xA1lida", true, "Requisi\xC3\xA7\xC3\xA3o inv\xC3\xA1lida"},
      {404, "Empresa 77 desconhecida", true, "Empresa 77 desconhecida"},
      {404, "", true, ""},
      {499, "{\"erro\":\"x\"}", true, "{\"erro\":\"x\"}"},
      {500, "stack trace", true, "HTTP/1.1 500 Internal Server Error"},
      {503, "", true, "HTTP/1.1 503 Service Unavailable"},
  };
  for (const TCasoStatus& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.Status) + " " + caso.Corpo);
    nuvem.RestaurarRespostas();
    nuvem.Responder("", caso.Status, caso.Corpo);
    TClienteNuvem cliente(FNuvem, TNuvem::Quenda);

    // The same rule for reading a mark and for posting rows.
    for (const char* operacao : {"MaxCodigoAtualizacao", "Enviar"}) {
      SCOPED_TRACE(operacao);
      try {
        if (std::string(operacao) == "Enviar") cliente.Enviar("clientes", UmCliente());
        else EXPECT_EQ(cliente.MaxCodigoAtualizacao(MAX_CLIENTES, "77"), LerMaxCodigoAtualizacao(caso.Corpo));
        EXPECT_FALSE(caso.Falha) << "expected ENuvem: " << caso.Mensagem;
      } catch (const ENuvem& erro) {
        EXPECT_TRUE(caso.Falha) << erro.what();
        EXPECT_EQ(erro.what(), std::string(caso.Mensagem));
      }
    }
  }
}

TEST_F(TComNuvens, ServerErrorMessageIsTheStatusLineAsSent) {
  const struct {
    const char* Bruto;
    const char* Mensagem;
  } casos[] = {
      {"HTTP/1.1 503 Em manutencao ate as 6h\r\nContent-Length: 10\r\n\r\nvolte logo", "HTTP/1.1 503 Em manutencao ate as 6h"},
      {"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 502 Bad Gateway"},
      {"HTTP/1.1 500 \r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 500 "},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Mensagem);
    teste::TServidorBruto nuvem(caso.Bruto);
    FHttp.Desviar(TNuvem::Quenda, nuvem.Url("/api/"));
    try {
      TClienteNuvem(FNuvem, TNuvem::Quenda).MaxCodigoAtualizacao(MAX_CLIENTES, "77");
      ADD_FAILURE() << "expected ENuvem";
    } catch (const ENuvem& erro) {
      EXPECT_STREQ(erro.what(), caso.Mensagem);
    }
  }
}

TEST_F(TComNuvens, NoListenerIsATransportFailure) {
  for (auto [nuvem, executar] : {std::pair<TNuvem, std::function<void()>>{TNuvem::Quenda, [&] { TClienteNuvem(FNuvem, TNuvem::Quenda).Enviar("clientes", UmCliente()); }},
                                 {TNuvem::Lumio, [&] { TClienteNuvem(FNuvem, TNuvem::Lumio).MaxCodigoAtualizacao(MAX_CLIENTES, "77"); }}}) {
    SCOPED_TRACE(NomeNuvem(nuvem));
    const std::string porta = std::to_string(teste::TServidorBruto("").Porta());  // free again: nobody listens
    FHttp.Desviar(nuvem, "http://127.0.0.1:" + porta + "/api/");
    try {
      executar();
      ADD_FAILURE() << "expected a transport failure";
    } catch (const ENuvem& erro) {
      EXPECT_THAT(erro.what(), StartsWith("REST request failed: "));
      EXPECT_THAT(erro.what(), HasSubstr(porta));
    }
  }
}

TEST_F(TComNuvens, EveryRequestStartsCleanWithOneAuthorizationHeader) {
  teste::TNuvemTeste nuvem(TNuvem::Lumio);
  Desviar(nuvem);
  TClienteNuvem cliente(FNuvem, TNuvem::Lumio);
  const TJsonEscritor json = UmCliente();
  cliente.Enviar("clientes", json);
  EXPECT_EQ(cliente.MaxCodigoAtualizacao(MAX_CLIENTES, "77"), 0);  // nothing was sent for company 77
  cliente.Enviar("clientes", json);

  auto requisicoes = nuvem.Requisicoes();
  ASSERT_EQ(requisicoes.size(), 3u);
  for (const auto& requisicao : requisicoes) {
    SCOPED_TRACE(requisicao.Metodo + " " + requisicao.Caminho);
    EXPECT_EQ(requisicao.QuantidadeCabecalho("Authorization"), 1u);
    EXPECT_EQ(requisicao.Cabecalho("Authorization"), std::string("Bearer ") + TOKEN_BORVAN);
    EXPECT_EQ(requisicao.QuantidadeCabecalho("Expect"), 0u);
    if (requisicao.Metodo == "POST") {
      EXPECT_EQ(requisicao.QuantidadeCabecalho("Content-Type"), 1u);
      EXPECT_EQ(requisicao.Cabecalho("Content-Type"), "application/json");
      EXPECT_EQ(requisicao.Corpo, json.Conteudo());
    }
  }
  const auto& get = requisicoes[1];
  EXPECT_EQ(get.Metodo, "GET");
  EXPECT_EQ(get.Corpo, "");
  EXPECT_EQ(get.QuantidadeCabecalho("Content-Type"), 0u);
  EXPECT_EQ(get.QuantidadeCabecalho("Content-Length"), 0u);
}

TEST_F(TComNuvens, MarkIsReadOnlyFromAPlainWholeNumber) {
  teste::TNuvemTeste nuvem(TNuvem::Quenda);
  Desviar(nuvem);
  const struct {
    const char* Corpo;
    int Esperado;
  } casos[] = {
      {"57", 57},          {"0", 0},           {"", -1},          {"null", -1},
      {"-1", -1},          {"+57", 57},        {"0057", 57},      {"1e3", -1},
      {" 57", -1},         {"57 ", -1},        {"57\n", -1},      {"0x1F", -1},
      {"12.5", -1},        {"-", -1},          {"+", -1},         {"--5", -1},
      {"99999999999", -1}, {"2147483647", 2147483647}, {"2147483648", -1},
      {"-2147483648", -2147483647 - 1}, {"-2147483649", -1}, {"\xD9\xA3", -1},
  };
  TClienteNuvem cliente(FNuvem, TNuvem::Quenda);
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string("body \"") + caso.Corpo + "\"");
    nuvem.RestaurarRespostas();
    nuvem.Responder("GET", MAX_VENDAS, 200, caso.Corpo);
    EXPECT_EQ(cliente.MaxCodigoAtualizacao(MAX_VENDAS, "77"), caso.Esperado);
  }
}

TEST_F(TComNuvens, OptionsDigestIsTheBodyOfASuccessfulAnswer) {
  teste::TNuvemTeste nuvem(TNuvem::Lumio);
  Desviar(nuvem);
  const std::string digest = "9e107d9d372bb6826bd81d3542a419d6";
  const struct {
    int Status;
    std::string Corpo;
    std::string Resultado;  // "!" + message: it throws
  } casos[] = {
      {200, digest, digest},
      {200, "", ""},
      {200, " " + digest + "\n", " " + digest + "\n"},
      {404, "sem opcoes", "!sem opcoes"},
      {500, digest, "!HTTP/1.1 500 Internal Server Error"},
  };
  auto resultado = [](auto&& AChamar) -> std::string {
    try {
      return AChamar();
    } catch (const ENuvem& erro) {
      return std::string("!") + erro.what();
    }
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.Status) + " \"" + caso.Corpo + "\"");
    nuvem.RestaurarRespostas();
    nuvem.Responder("GET", MD5_OPCOES, caso.Status, caso.Corpo);
    EXPECT_EQ(resultado([&] { return TClienteNuvem(FNuvem, TNuvem::Lumio).Consultar(MD5_OPCOES, "77"); }),
              caso.Resultado);
  }
  for (const auto& requisicao : nuvem.Requisicoes()) EXPECT_EQ(requisicao.Caminho, "/api/opcoes/CodigoMd5/empresa/77");
}

// ---- company ids and refusals, in memory ----------------------------------

using TEmMemoria = teste::TNuvensEmMemoria;

TEST_F(TEmMemoria, CompanyIdIsAppendedUnchanged) {
  for (const std::string id : {"0", "00012", "a1b2-C3"}) {
    FQuenda.Limpar();
    TClienteNuvem(FNuvem, TNuvem::Quenda).MaxCodigoAtualizacao(MAX_CLIENTES, id);
    auto requisicoes = FQuenda.Requisicoes();
    ASSERT_EQ(requisicoes.size(), 1u);
    EXPECT_EQ(requisicoes[0].Caminho, "/api/clientes/maxCodAtualizacao/empresa/" + id);
  }
}

// An id that holds URL syntax must stay inside its own path segment:
// "a/../../produtos" would otherwise ask another resource for its mark.
TEST_F(TEmMemoria, CompanyIdWithUrlSyntaxStaysOneSegment) {
  struct TCaso {
    std::string Id;
    std::string Segmento;
  };
  for (const TCaso& caso : {TCaso{"a/../../produtos", "a%2F..%2F..%2Fprodutos"},
                            TCaso{"7?x=1#y", "7%3Fx%3D1%23y"}, TCaso{"São 1", "S%C3%A3o%201"},
                            TCaso{"a%2Fb", "a%252Fb"}}) {
    FQuenda.Limpar();
    FLumio.Limpar();
    TClienteNuvem(FNuvem, TNuvem::Quenda).MaxCodigoAtualizacao(MAX_CLIENTES, caso.Id);
    TClienteNuvem(FNuvem, TNuvem::Lumio).Consultar(MD5_OPCOES, caso.Id);
    ASSERT_EQ(FQuenda.Requisicoes().size(), 1u) << caso.Id;
    EXPECT_EQ(FQuenda.Requisicoes()[0].Caminho, "/api/clientes/maxCodAtualizacao/empresa/" + caso.Segmento);
    ASSERT_EQ(FLumio.Requisicoes().size(), 1u) << caso.Id;
    EXPECT_EQ(FLumio.Requisicoes()[0].Caminho, "/api/opcoes/CodigoMd5/empresa/" + caso.Segmento);
  }
}

TEST_F(TEmMemoria, RejectedRequestFailsWithTheBodyOfTheAnswer) {
  FLumio.RestaurarRespostas();
  FLumio.Responder("", 422, "produto sem NCM");
  TJsonEscritor json;
  json.IniciarArray();
  json.FinalizarArray();
  const std::function<void()> operacoes[] = {
      [&] { TClienteNuvem(FNuvem, TNuvem::Lumio).MaxCodigoAtualizacao("produtos/maxCodAtualizacao/empresa/", "77"); },
      [&] { TClienteNuvem(FNuvem, TNuvem::Lumio).Enviar("produtos", json); },
      [&] { TClienteNuvem(FNuvem, TNuvem::Lumio).Enviar("services", json); },
      [&] { TClienteNuvem(FNuvem, TNuvem::Lumio).Consultar(MD5_OPCOES, "77"); },
  };
  for (const auto& operacao : operacoes) {
    try {
      operacao();
      ADD_FAILURE() << "expected ENuvem";
    } catch (const ENuvem& erro) {
      EXPECT_STREQ(erro.what(), "produto sem NCM");
    }
  }
  EXPECT_EQ(FLumio.Requisicoes().size(), 4u);
}

}  // namespace
}  // namespace borvan
