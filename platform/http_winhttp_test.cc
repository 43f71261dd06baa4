#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/erros.h"
#include "platform/plataforma.h"
#include "platform/teste_windows.h"

namespace borvan {
namespace {

using teste::TServidorBruto;

TRequisicaoHttp Requisicao(const std::string& AMetodo, int APorta, long ATempoLimiteMs = 60000) {
  TRequisicaoHttp requisicao;
  requisicao.Metodo = AMetodo;
  requisicao.Url = "http://localhost:" + std::to_string(APorta) + "/api/clientes/empresa/7?x=1";
  requisicao.Cabecalhos = {{"Authorization", "Bearer abc.def.ghi"}};
  requisicao.TempoLimiteMs = ATempoLimiteMs;
  return requisicao;
}

std::string Resposta(const std::string& ALinhaStatus, const std::string& ACorpo, const std::string& AExtra = "") {
  return ALinhaStatus + "\r\nContent-Length: " + std::to_string(ACorpo.size()) + "\r\n" + AExtra +
         "Connection: close\r\n\r\n" + ACorpo;
}

// What the cloud clients rely on: code, version and reason as sent (the
// 5xx error line is made of them), the body untouched, no redirect followed.
TEST(HttpWinHttp, LinhaDeStatusECorpoComoEnviados) {
  const struct {
    std::string LinhaStatus, Corpo, Extra;
    int Codigo;
    std::string Versao, Motivo;
  } casos[] = {
      {"HTTP/1.1 200 OK", "5012", "", 200, "HTTP/1.1", "OK"},
      {"HTTP/1.1 404 Not Found", "empresa não encontrada", "", 404, "HTTP/1.1", "Not Found"},
      {"HTTP/1.0 400 Bad Request", "", "", 400, "HTTP/1.0", "Bad Request"},
      {"HTTP/1.1 503 Service Unavailable", "fora", "", 503, "HTTP/1.1", "Service Unavailable"},
      {"HTTP/1.1 500 Erro Interno Do Servidor", "", "", 500, "HTTP/1.1", "Erro Interno Do Servidor"},
      {"HTTP/1.1 302 Found", "", "Location: http://127.0.0.1:1/outro\r\n", 302, "HTTP/1.1", "Found"},
  };
  auto cliente = CriarFabricaHttp()->Criar();
  for (const auto& caso : casos) {
    TServidorBruto servidor(Resposta(caso.LinhaStatus, caso.Corpo, caso.Extra));
    const TRespostaHttp resposta = cliente->Executar(Requisicao("GET", servidor.Porta()));
    EXPECT_EQ(resposta.Codigo, caso.Codigo) << caso.LinhaStatus;
    EXPECT_EQ(resposta.Versao, caso.Versao) << caso.LinhaStatus;
    EXPECT_EQ(resposta.Motivo, caso.Motivo) << caso.LinhaStatus;
    EXPECT_EQ(resposta.Corpo, caso.Corpo) << caso.LinhaStatus;
    EXPECT_EQ(servidor.Recebidas().size(), 1u) << caso.LinhaStatus;
  }
}

TEST(HttpWinHttp, PostLevaCorpoECabecalhosUmaVezEGetNenhumCorpo) {
  TServidorBruto servidor(Resposta("HTTP/1.1 200 OK", ""));
  auto cliente = CriarFabricaHttp()->Criar();
  TRequisicaoHttp post = Requisicao("POST", servidor.Porta());
  post.Cabecalhos.emplace_back("Content-Type", "application/json");
  post.Corpo = "[{\"nome\":\"João\",\"x\":\"\\u0000\"}]";
  cliente->Executar(post);
  cliente->Executar(Requisicao("GET", servidor.Porta()));

  const auto recebidas = servidor.Recebidas();
  ASSERT_EQ(recebidas.size(), 2u);
  const std::string& cabecalhoPost = recebidas[0].Cabecalho;
  EXPECT_EQ(cabecalhoPost.rfind("POST /api/clientes/empresa/7?x=1 HTTP/1.1\r\n", 0), 0u) << cabecalhoPost;
  EXPECT_NE(cabecalhoPost.find("\r\nAuthorization: Bearer abc.def.ghi\r\n"), std::string::npos) << cabecalhoPost;
  EXPECT_NE(cabecalhoPost.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << cabecalhoPost;
  EXPECT_EQ(cabecalhoPost.find("Authorization"), cabecalhoPost.rfind("Authorization")) << cabecalhoPost;
  EXPECT_EQ(recebidas[0].Corpo, post.Corpo);

  const std::string& cabecalhoGet = recebidas[1].Cabecalho;
  EXPECT_EQ(cabecalhoGet.rfind("GET /api/clientes/empresa/7?x=1 HTTP/1.1\r\n", 0), 0u) << cabecalhoGet;
  EXPECT_EQ(cabecalhoGet.find("Content-Type"), std::string::npos) << cabecalhoGet;
  EXPECT_TRUE(recebidas[1].Corpo.empty());
}

// Every transport failure is an ENuvem with the fixed prefix, never a
// normal answer and never a hang.
TEST(HttpWinHttp, FalhasDeTransporte) {
  auto cliente = CriarFabricaHttp()->Criar();
  auto falha = [&](const TRequisicaoHttp& ARequisicao) -> std::string {
    try {
      cliente->Executar(ARequisicao);
    } catch (const ENuvem& erro) {
      return erro.what();
    }
    return "(sem falha)";
  };

  EXPECT_EQ(falha(Requisicao("GET", teste::PortaFechada())).rfind("REST request failed: ", 0), 0u);

  {
    // A server that takes the request and never answers.
    TServidorBruto mudo("");
    const auto inicio = std::chrono::steady_clock::now();
    const std::string mensagem = falha(Requisicao("GET", mudo.Porta(), 1500));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(mensagem.rfind("REST request failed: Timeout was reached", 0), 0u) << mensagem;
    EXPECT_LT(decorrido, std::chrono::seconds(20));
  }
  {
    // More than the body limit.
    TServidorBruto enorme(Resposta("HTTP/1.1 200 OK", std::string(17 * 1024 * 1024, 'x')));
    EXPECT_EQ(falha(Requisicao("GET", enorme.Porta())), "REST request failed: response too large");
  }
  {
    // A header that would smuggle another one is refused before sending.
    TServidorBruto servidor(Resposta("HTTP/1.1 200 OK", ""));
    TRequisicaoHttp requisicao = Requisicao("POST", servidor.Porta());
    requisicao.Cabecalhos.emplace_back("X-Teste", "a\r\nX-Outro: b");
    EXPECT_EQ(falha(requisicao).rfind("REST request failed: invalid header", 0), 0u);
    EXPECT_TRUE(servidor.Recebidas().empty());
  }
  EXPECT_EQ(falha(Requisicao("PUT", teste::PortaFechada())).rfind("REST request failed: ", 0), 0u);
  TRequisicaoHttp ftp = Requisicao("GET", 21);
  ftp.Url = "ftp://localhost/api/";
  EXPECT_EQ(falha(ftp).rfind("REST request failed: ", 0), 0u);
}

}  // namespace
}  // namespace borvan
