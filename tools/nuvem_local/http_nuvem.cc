#include "tools/nuvem_local/http_nuvem.h"

#include <string_view>
#include <utility>

#include "base/erros.h"
#include "cloud/cliente_nuvem.h"

namespace borvan {
namespace {

const std::string KFalha = "REST request failed: ";

class THttpClienteMemoria : public THttpCliente {
 public:
  THttpClienteMemoria(TNuvemLocal& AQuenda, TNuvemLocal& ALumio, int ANumero)
      : FQuenda(AQuenda), FLumio(ALumio), FNumero(ANumero) {}

  TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
    // The same refusal as the platform's client, so that no test passes in
    // memory what would fail on the wire.
    const bool LPost = ARequisicao.Metodo == "POST";
    if (!LPost && ARequisicao.Metodo != "GET") throw ENuvem(KFalha + "unsupported method " + ARequisicao.Metodo);
    auto LDestino = DestinoDaUrl(ARequisicao.Url);
    if (!LDestino) throw ENuvem(KFalha + "no stand-in cloud at " + ARequisicao.Url);

    TRequisicaoRecebida LRequisicao;
    LRequisicao.Metodo = ARequisicao.Metodo;
    LRequisicao.Caminho = std::move(LDestino->Caminho);
    LRequisicao.Cabecalhos = ARequisicao.Cabecalhos;
    if (LPost) LRequisicao.Corpo = ARequisicao.Corpo;
    LRequisicao.Conexao = FNumero;
    TNuvemLocal& LNuvem = LDestino->Nuvem == TNuvem::Quenda ? FQuenda : FLumio;
    TRespostaNuvem LResposta = LNuvem.Atender(std::move(LRequisicao));
    if (LResposta.Cortar) throw ENuvem(KFalha + "the stand-in cut its answer short");

    TRespostaHttp LHttp;
    LHttp.Codigo = LResposta.Status;
    LHttp.Versao = "HTTP/1.1";
    LHttp.Motivo = MotivoPadrao(LResposta.Status);
    LHttp.Corpo = std::move(LResposta.Corpo);
    return LHttp;
  }

 private:
  TNuvemLocal& FQuenda;
  TNuvemLocal& FLumio;
  const int FNumero;
};

class THttpClienteDesvio : public THttpCliente {
 public:
  THttpClienteDesvio(const TFabricaHttpDesvio& AFabrica, std::unique_ptr<THttpCliente> AReal)
      : FFabrica(AFabrica), FReal(std::move(AReal)) {}

  TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
    TRequisicaoHttp LDesviada = ARequisicao;
    LDesviada.Url = FFabrica.Destino(ARequisicao.Url);
    return FReal->Executar(LDesviada);
  }

 private:
  const TFabricaHttpDesvio& FFabrica;
  std::unique_ptr<THttpCliente> FReal;
};

}  // namespace

std::optional<TDestinoNuvem> DestinoDaUrl(const std::string& AUrl) {
  const struct {
    TNuvem Nuvem;
    std::string_view Base;
  } LBases[] = {
      {TNuvem::Quenda, UrlProducao(TNuvem::Quenda)},
      {TNuvem::Quenda, UrlDesenvolvimento(TNuvem::Quenda)},
      {TNuvem::Lumio, UrlProducao(TNuvem::Lumio)},
      {TNuvem::Lumio, UrlDesenvolvimento(TNuvem::Lumio)},
  };
  const std::string_view LApi = "/api/";
  for (const auto& [LNuvem, LBase] : LBases) {
    if (AUrl.compare(0, LBase.size(), LBase) != 0) continue;
    // Every base ends in "/api/".
    return TDestinoNuvem{LNuvem, std::string(LApi) + AUrl.substr(LBase.size())};
  }
  return std::nullopt;
}

const char* MotivoPadrao(int AStatus) {
  switch (AStatus) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

TFabricaHttpMemoria::TFabricaHttpMemoria(TNuvemLocal& AQuenda, TNuvemLocal& ALumio)
    : FQuenda(AQuenda), FLumio(ALumio) {}

std::unique_ptr<THttpCliente> TFabricaHttpMemoria::Criar() {
  return std::make_unique<THttpClienteMemoria>(FQuenda, FLumio, ++FClientes);
}

TFabricaHttpDesvio::TFabricaHttpDesvio(TFabricaHttp& AReal) : FReal(AReal) {}

void TFabricaHttpDesvio::Desviar(TNuvem ANuvem, const std::string& AUrlBase) {
  std::lock_guard LTrava(FTrava);
  FBases[ANuvem] = AUrlBase;
}

std::unique_ptr<THttpCliente> TFabricaHttpDesvio::Criar() {
  return std::make_unique<THttpClienteDesvio>(*this, FReal.Criar());
}

std::string TFabricaHttpDesvio::Destino(const std::string& AUrl) const {
  const auto LDestino = DestinoDaUrl(AUrl);
  if (!LDestino) throw ENuvem(KFalha + "no stand-in cloud at " + AUrl);
  std::lock_guard LTrava(FTrava);
  const auto LBase = FBases.find(LDestino->Nuvem);
  if (LBase == FBases.end()) throw ENuvem(KFalha + "no stand-in for " + NomeNuvem(LDestino->Nuvem) + " at " + AUrl);
  return LBase->second + LDestino->Caminho.substr(5);  // after "/api/"
}

}  // namespace borvan
