// The HTTP seam used by the cloud clients: a client performs one exchange
// at a time, a factory makes clients. The platform's own is libcurl on
// Linux (http_curl.cc); tests pass a factory of in-memory clients.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace borvan {

struct TRequisicaoHttp {
  std::string Metodo;  // "GET" or "POST"
  std::string Url;     // absolute
  std::vector<std::pair<std::string, std::string>> Cabecalhos;  // sent verbatim
  std::string Corpo;   // sent only for POST
  // Connect timeout, and read timeout without progress. REQUIRES: > 0.
  long TempoLimiteMs = 0;
};

struct TRespostaHttp {
  int Codigo = 0;
  std::string Versao;  // "HTTP/1.0", "HTTP/1.1", "HTTP/2.0"; empty when unknown
  std::string Motivo;  // reason phrase as the server sent it (may be empty)
  std::string Corpo;
};

class THttpCliente {
 public:
  virtual ~THttpCliente() = default;
  // Performs one exchange synchronously. Any status is a normal return;
  // a transport failure (refused, unresolvable, TLS, timeout) throws
  // ENuvem("REST request failed: " + cause). Redirects are not followed.
  virtual TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) = 0;
};

class TFabricaHttp {
 public:
  virtual ~TFabricaHttp() = default;
  // A new client, kept by one cloud client for its requests (connections
  // may be reused between them). Throws ENuvem when the HTTP stack cannot
  // start.
  virtual std::unique_ptr<THttpCliente> Criar() = 0;
};

}  // namespace borvan
