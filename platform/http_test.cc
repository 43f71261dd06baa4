// The platform's HTTP client (libcurl on Linux, WinHTTP on Windows), made
// by CriarFabricaHttp, against servers whose every byte the test chooses:
// what the cloud clients read from an answer, exactly what a request
// carries, and every way an exchange fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/erros.h"
#include "platform/http_comum.h"
#include "platform/plataforma.h"
#include "tests/nuvem_teste.h"
#include "tests/servidor_bruto.h"

namespace borvan {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TRequisicaoHttp Get(const std::string& AUrl) {
  TRequisicaoHttp requisicao;
  requisicao.Metodo = "GET";
  requisicao.Url = AUrl;
  requisicao.TempoLimiteMs = 60000;
  return requisicao;
}

std::unique_ptr<THttpCliente> CriarHttpCliente() { return CriarFabricaHttp()->Criar(); }

// The message of the transport failure AExecutar must end in; what it
// returned otherwise.
template <class TExecutar>
std::string Falha(TExecutar AExecutar) {
  try {
    const TRespostaHttp resposta = AExecutar();
    return "(no failure: status " + std::to_string(resposta.Codigo) + ")";
  } catch (const ENuvem& erro) {
    return erro.what();
  }
}

// A request as the raw server received it, its header fields split into
// name and value (the blanks HTTP allows around a value dropped), so the
// checks hold whichever client wrote it.
struct TPedido {
  std::string Linha;
  std::vector<std::pair<std::string, std::string>> Campos;
  std::string Corpo;

  static bool MesmoNome(const std::string& A, const std::string& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](unsigned char x, unsigned char y) {
      return std::tolower(x) == std::tolower(y);
    });
  }
  size_t Quantos(const std::string& ANome) const {
    return std::count_if(Campos.begin(), Campos.end(), [&](const auto& campo) { return MesmoNome(campo.first, ANome); });
  }
  std::string Valor(const std::string& ANome) const {
    for (const auto& [nome, valor] : Campos)
      if (MesmoNome(nome, ANome)) return valor;
    return "(absent)";
  }

  static TPedido Ler(const std::string& ABruto) {
    TPedido pedido;
    const size_t fim = ABruto.find("\r\n\r\n");
    if (fim == std::string::npos) {
      pedido.Linha = "(incomplete) " + ABruto;
      return pedido;
    }
    pedido.Corpo = ABruto.substr(fim + 4);
    size_t inicio = 0;
    for (bool primeira = true; inicio < fim + 2; primeira = false) {
      const size_t quebra = ABruto.find("\r\n", inicio);
      const std::string linha = ABruto.substr(inicio, quebra - inicio);
      inicio = quebra + 2;
      if (primeira) {
        pedido.Linha = linha;
        continue;
      }
      const size_t doisPontos = linha.find(':');
      std::string valor = doisPontos == std::string::npos ? "" : linha.substr(doisPontos + 1);
      valor.erase(0, valor.find_first_not_of(" \t"));
      valor.erase(valor.find_last_not_of(" \t") + 1);
      pedido.Campos.emplace_back(linha.substr(0, doisPontos), valor);
    }
    return pedido;
  }
};

struct TCasoStatus {
  const char* Nome;
  const char* Bruto;
  int Codigo;
  const char* Versao;
  const char* Motivo;
  const char* Corpo;
};

// Status lines libcurl reads that wine's WinHTTP refuses as an invalid
// response: no blank before an absent reason, an interim answer nobody
// asked for. No cloud sends either; what holds on Windows is that they
// are read as sent or fail as a transport failure, never read otherwise.
#ifdef _WIN32
constexpr bool KLeituraTolerante = false;
#else
constexpr bool KLeituraTolerante = true;
#endif

TEST(HttpTest, StatusLineAndBodyAreReadAsTheServerSentThem) {
  const TCasoStatus casos[] = {
      {"200 with a body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n5012", 200, "HTTP/1.1", "OK", "5012"},
      {"503 with reason", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy", 503, "HTTP/1.1",
       "Service Unavailable", "busy"},
      {"HTTP/1.0", "HTTP/1.0 400 Bad Request\r\nContent-Length: 2\r\n\r\n57", 400, "HTTP/1.0", "Bad Request", "57"},
      {"UTF-8 body", "HTTP/1.1 404 Not Found\r\nContent-Length: 23\r\n\r\nempresa n\xC3\xA3o encontrada", 404,
       "HTTP/1.1", "Not Found", "empresa n\xC3\xA3o encontrada"},
      {"reason of the server's own", "HTTP/1.1 500 Erro Interno Do Servidor\r\nContent-Length: 0\r\n\r\n", 500,
       "HTTP/1.1", "Erro Interno Do Servidor", ""},
      {"reason with blanks and accents", "HTTP/1.1 422 Empresa n\xC3\xA3o encontrada: 77\r\nContent-Length: 0\r\n\r\n",
       422, "HTTP/1.1", "Empresa n\xC3\xA3o encontrada: 77", ""},
      {"empty reason", "HTTP/1.1 404 \r\nContent-Length: 3\r\n\r\nnao", 404, "HTTP/1.1", "", "nao"},
      {"body delimited by close", "HTTP/1.0 200 OK\r\n\r\nabc\r\ndef", 200, "HTTP/1.0", "OK", "abc\r\ndef"},
      {"redirect not followed", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/x\r\nContent-Length: 0\r\n\r\n",
       302, "HTTP/1.1", "Found", ""},
  };
  const TCasoStatus tolerados[] = {
      {"no reason at all", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", 500, "HTTP/1.1", "", ""},
      {"interim 100 before the answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201, "HTTP/1.1",
       "Created", "ok"},
  };
  // One client for every server: nothing of one answer may show in the next.
  auto cliente = CriarHttpCliente();
  auto conferir = [&](const TCasoStatus& ACaso, bool APodeFalhar) {
    SCOPED_TRACE(ACaso.Nome);
    teste::TServidorBruto servidor(ACaso.Bruto);
    TRespostaHttp resposta;
    try {
      resposta = cliente->Executar(Get(servidor.Url("/api/x")));
    } catch (const ENuvem& erro) {
      if (!APodeFalhar) ADD_FAILURE() << erro.what();
      EXPECT_THAT(erro.what(), StartsWith("REST request failed: "));
      return;
    }
    EXPECT_EQ(resposta.Codigo, ACaso.Codigo);
    EXPECT_EQ(resposta.Versao, ACaso.Versao);
    EXPECT_EQ(resposta.Motivo, ACaso.Motivo);
    EXPECT_EQ(resposta.Corpo, ACaso.Corpo);
    EXPECT_EQ(servidor.Conexoes(), 1);
  };
  for (const TCasoStatus& caso : casos) conferir(caso, false);
  for (const TCasoStatus& caso : tolerados) conferir(caso, !KLeituraTolerante);
}

TEST(HttpTest, RequestCarriesExactlyWhatWasAskedFor) {
  teste::TServidorBruto servidor("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto cliente = CriarHttpCliente();

  TRequisicaoHttp post;
  post.TempoLimiteMs = 60000;
  post.Metodo = "POST";
  post.Url = servidor.Url("/api/clientes/empresa/7?x=1");
  post.Cabecalhos = {{"Authorization", "Bearer a.b.c"}, {"Content-Type", "application/json"}, {"X-Vazio", ""}};
  post.Corpo = "[{\"nome\":\"Jo\xC3\xA3o\",\"x\":\"\\u0000\"}]";
  cliente->Executar(post);
  TPedido pedido = TPedido::Ler(servidor.Recebido());
  EXPECT_EQ(pedido.Linha, "POST /api/clientes/empresa/7?x=1 HTTP/1.1");
  EXPECT_EQ(pedido.Quantos("Authorization"), 1u);
  EXPECT_EQ(pedido.Valor("Authorization"), "Bearer a.b.c");
  EXPECT_EQ(pedido.Quantos("Content-Type"), 1u);
  EXPECT_EQ(pedido.Valor("Content-Type"), "application/json");
  EXPECT_EQ(pedido.Quantos("X-Vazio"), 1u);
  EXPECT_EQ(pedido.Valor("X-Vazio"), "");
  EXPECT_EQ(pedido.Valor("Content-Length"), std::to_string(post.Corpo.size()));
  // Waiting for "100 Continue" would only cost a round trip.
  EXPECT_EQ(pedido.Quantos("Expect"), 0u);
  EXPECT_EQ(pedido.Corpo, post.Corpo);

  // The same client, now a GET with a body left in the request: none is
  // sent, and nothing of the POST comes along.
  TRequisicaoHttp get = Get(servidor.Url("/api/clientes/maxCodAtualizacao/empresa/77"));
  get.Corpo = "sobra";
  cliente->Executar(get);
  pedido = TPedido::Ler(servidor.Recebido());
  EXPECT_EQ(pedido.Linha, "GET /api/clientes/maxCodAtualizacao/empresa/77 HTTP/1.1");
  EXPECT_EQ(pedido.Quantos("Content-Length"), 0u);
  EXPECT_EQ(pedido.Quantos("Content-Type"), 0u);
  EXPECT_EQ(pedido.Quantos("Authorization"), 0u);
  EXPECT_EQ(pedido.Quantos("X-Vazio"), 0u);
  EXPECT_EQ(pedido.Corpo, "");
  EXPECT_EQ(servidor.Conexoes(), 2);
}

// A header that could split the request, a method the clouds are never
// asked with, a scheme other than http(s): refused before any connection.
TEST(HttpTest, RequestThatCannotGoOutAsAskedIsRefusedBeforeConnecting) {
  teste::TServidorBruto servidor("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const struct {
    const char* Nome;
    std::string Metodo, Url, NomeCabecalho, ValorCabecalho;
    const char* Mensagem;
  } casos[] = {
      {"line break in a value", "POST", servidor.Url("/api/x"), "Authorization", "Bearer x\r\nX-Outro: 1",
       "REST request failed: invalid header Authorization"},
      {"bare LF in a value", "GET", servidor.Url("/api/x"), "X-Teste", "a\nX-Outro: b",
       "REST request failed: invalid header X-Teste"},
      {"NUL in a value", "GET", servidor.Url("/api/x"), "X-Teste", std::string("a\0b", 3),
       "REST request failed: invalid header X-Teste"},
      {"line break in a name", "GET", servidor.Url("/api/x"), "X-A\nB", "1", "REST request failed: invalid header name"},
      {"colon in a name", "GET", servidor.Url("/api/x"), "X-A: B", "1", "REST request failed: invalid header X-A: B"},
      {"empty name", "GET", servidor.Url("/api/x"), "", "1", "REST request failed: invalid header "},
      {"PUT", "PUT", servidor.Url("/api/x"), "X-Teste", "1", "REST request failed: unsupported method PUT"},
      {"ftp", "GET", "ftp://127.0.0.1:" + std::to_string(servidor.Porta()) + "/api/x", "X-Teste", "1",
       "REST request failed: "},
  };
  auto cliente = CriarHttpCliente();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TRequisicaoHttp requisicao = Get(caso.Url);
    requisicao.Metodo = caso.Metodo;
    requisicao.Cabecalhos = {{caso.NomeCabecalho, caso.ValorCabecalho}};
    const std::string mensagem = Falha([&] { return cliente->Executar(requisicao); });
    EXPECT_THAT(mensagem, StartsWith(caso.Mensagem));
  }
  EXPECT_EQ(servidor.Conexoes(), 0);
}

TEST(HttpTest, ServerThatStopsSendingTimesOut) {
  const struct {
    const char* Nome;
    const char* Bruto;
  } casos[] = {
      {"no answer at all", ""},
      {"answer stops halfway", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    teste::TServidorBruto servidor(caso.Bruto, /*AReter=*/true);
    auto cliente = CriarHttpCliente();
    TRequisicaoHttp requisicao = Get(servidor.Url("/api/x"));
    requisicao.TempoLimiteMs = 1000;
    const auto inicio = std::chrono::steady_clock::now();
    const std::string mensagem = Falha([&] { return cliente->Executar(requisicao); });
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_THAT(mensagem, StartsWith("REST request failed: "));
    EXPECT_GT(mensagem.size(), std::string("REST request failed: ").size()) << "the cause is told";
    EXPECT_GE(decorrido, std::chrono::milliseconds(900));
    // libcurl averages the speed over a few seconds, so bytes that did
    // arrive delay its verdict by up to about five seconds.
    EXPECT_LT(decorrido, std::chrono::seconds(15));
  }
}

// An answer whose connection ends before its Content-Length is not the
// answer the server meant: a mark read from it would be another number.
TEST(HttpTest, AnswerCutShortOfItsLengthIsATransportFailure) {
  teste::TServidorBruto servidor("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  EXPECT_THAT(Falha([&] { return CriarHttpCliente()->Executar(Get(servidor.Url("/api/x"))); }),
              StartsWith("REST request failed: "));
}

TEST(HttpTest, RefusedConnectionIsATransportFailure) {
  const int porta = teste::TServidorBruto("").Porta();  // free again: nobody listens
  const std::string mensagem =
      Falha([&] { return CriarHttpCliente()->Executar(Get("http://127.0.0.1:" + std::to_string(porta) + "/api/x")); });
  EXPECT_THAT(mensagem, StartsWith("REST request failed: "));
  EXPECT_THAT(mensagem, HasSubstr(std::to_string(porta)));
}

TEST(HttpTest, BodyIsCappedAtSixteenMebibytes) {
  const size_t limite = TAMANHO_MAXIMO_CORPO_HTTP;
  ASSERT_EQ(limite, 16u * 1024 * 1024);
  for (size_t tamanho : {limite, limite + 1}) {
    SCOPED_TRACE(tamanho);
    teste::TServidorBruto servidor("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(tamanho) + "\r\n\r\n" +
                                   std::string(tamanho, 'x'));
    auto cliente = CriarHttpCliente();
    if (tamanho <= limite) {
      EXPECT_EQ(cliente->Executar(Get(servidor.Url("/api/x"))).Corpo, std::string(tamanho, 'x'));
    } else {
      EXPECT_EQ(Falha([&] { return cliente->Executar(Get(servidor.Url("/api/x"))); }),
                "REST request failed: response too large");
    }
  }
}

TEST(HttpTest, OneClientReusesItsConnection) {
  teste::TNuvemTeste nuvem(TNuvem::Quenda);
  auto cliente = CriarHttpCliente();
  for (int i = 0; i < 3; ++i) cliente->Executar(Get(nuvem.UrlBase() + "clientes/maxCodAtualizacao/empresa/77"));
  const auto requisicoes = nuvem.Requisicoes();
  ASSERT_EQ(requisicoes.size(), 3u);
  EXPECT_EQ(requisicoes[1].Conexao, requisicoes[0].Conexao);
  EXPECT_EQ(requisicoes[2].Conexao, requisicoes[0].Conexao);
}

}  // namespace
}  // namespace borvan
