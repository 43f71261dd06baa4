// HTTP factories that take the service's cloud requests to stand-in
// clouds. TFabricaHttpMemoria hands each request straight to a cloud
// model, without a socket; TFabricaHttpDesvio sends it over real HTTP to a
// stand-in listening wherever the caller says. Both know a cloud by its
// base URL, production or development, so the service needs no developer
// marker to reach them and never reaches the real clouds.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan {

// The cloud a URL of the service is for, and the URL's path from "/api/"
// on ("/api/clientes/maxCodAtualizacao/empresa/77").
struct TDestinoNuvem {
  TNuvem Nuvem;
  std::string Caminho;
};

// Nothing when AUrl begins with neither base URL of either cloud.
std::optional<TDestinoNuvem> DestinoDaUrl(const std::string& AUrl);

// The standard reason phrase of an HTTP status ("Service Unavailable");
// empty for a status it does not know.
const char* MotivoPadrao(int AStatus);

class TFabricaHttpMemoria : public TFabricaHttp {
 public:
  // Both clouds must outlive the factory and every client it makes.
  TFabricaHttpMemoria(TNuvemLocal& AQuenda, TNuvemLocal& ALumio);

  // A client that hands every request to the cloud of its URL on the
  // calling thread: its Conexao is the client's own number, an answer the
  // cloud would cut is a transport failure, an answer it would hold comes
  // at once (stalls need HTTP), and a URL of no cloud is a transport
  // failure.
  std::unique_ptr<THttpCliente> Criar() override;

 private:
  TNuvemLocal& FQuenda;
  TNuvemLocal& FLumio;
  std::atomic<int> FClientes{0};
};

class TFabricaHttpDesvio : public TFabricaHttp {
 public:
  // AReal makes the clients that carry the requests; it must outlive this
  // factory and every client it makes.
  explicit TFabricaHttpDesvio(TFabricaHttp& AReal);

  // From now on, clients made before included, the requests for ANuvem go
  // to AUrlBase ("http://127.0.0.1:40123/api/") in place of the cloud's
  // own base URL. A request for a cloud not diverted, or for no cloud, is
  // a transport failure.
  void Desviar(TNuvem ANuvem, const std::string& AUrlBase);

  std::unique_ptr<THttpCliente> Criar() override;

  // The URL a request for AUrl goes to. Throws ENuvem as Criar's clients
  // fail.
  std::string Destino(const std::string& AUrl) const;

 private:
  TFabricaHttp& FReal;
  mutable std::mutex FTrava;
  std::map<TNuvem, std::string> FBases;
};

}  // namespace borvan
