// What only the WinHTTP client has: its error codes carry no text of the
// system's, so the causes an administrator reads in the log are ours. The
// behaviour both clients share is in http_test.cc.
#include <gtest/gtest.h>

#include <string>

#include "base/erros.h"
#include "platform/plataforma.h"
#include "tests/servidor_bruto.h"

namespace borvan {
namespace {

std::string Falha(const std::string& AUrl, long ATempoLimiteMs) {
  TRequisicaoHttp requisicao;
  requisicao.Metodo = "GET";
  requisicao.Url = AUrl;
  requisicao.TempoLimiteMs = ATempoLimiteMs;
  try {
    CriarFabricaHttp()->Criar()->Executar(requisicao);
  } catch (const ENuvem& erro) {
    return erro.what();
  }
  return "(no failure)";
}

TEST(HttpWinHttp, CausesAreToldInWordsWithTheCode) {
  teste::TServidorBruto mudo("", /*AReter=*/true);
  const int fechada = teste::TServidorBruto("").Porta();  // free again: nobody listens
  const struct {
    const char* Nome;
    std::string Url;
    long TempoLimiteMs;
    std::string Prefixo;
  } casos[] = {
      {"stall", mudo.Url("/api/x"), 1500, "REST request failed: Timeout was reached (WinHTTP "},
      // Windows retries a refused connection for a while: time enough not
      // to read it as a timeout.
      {"refused", "http://127.0.0.1:" + std::to_string(fechada) + "/api/x", 60000,
       "REST request failed: Could not connect to server 127.0.0.1 port " + std::to_string(fechada) + " (WinHTTP "},
      {"scheme", "ftp://127.0.0.1/api/x", 60000, "REST request failed: Unsupported protocol (WinHTTP "},
  };
  for (const auto& caso : casos) {
    const std::string mensagem = Falha(caso.Url, caso.TempoLimiteMs);
    EXPECT_EQ(mensagem.rfind(caso.Prefixo, 0), 0u) << caso.Nome << ": " << mensagem;
    EXPECT_EQ(mensagem.back(), ')') << caso.Nome << ": " << mensagem;
  }
}

}  // namespace
}  // namespace borvan
