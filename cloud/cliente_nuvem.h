// The REST client of both clouds: base URL (production, or the local
// machine when the developer marker "Eh.Programador" lies beside the
// executable), bearer token, and the status rules. The resources are data
// the caller passes: each entity's lives in its entry of the entity table
// (sync/entidades.cc), the notification's is "services".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/ambiente.h"
#include "platform/http.h"
#include "support/json.h"

namespace borvan {

enum class TNuvem { Quenda, Lumio };

// "Quenda" or "Lumio".
const char* NomeNuvem(TNuvem ANuvem);
// The cloud's HTTPS base URL, and the local machine's that stands for it on
// a developer's machine. Both end in "/api/".
const char* UrlProducao(TNuvem ANuvem);
const char* UrlDesenvolvimento(TNuvem ANuvem);

// The fixed bearer token of both clouds.
extern const char* const TOKEN_BORVAN;

// Both clouds allow a minute to connect and a minute without progress.
inline constexpr long TEMPO_LIMITE_MS = 60000;

// What a cloud client needs from outside: the environment, for the
// developer marker beside the executable, and the maker of its HTTP
// client. Both must outlive every client made with them.
struct TAcessoNuvem {
  TAmbiente& Ambiente;
  TFabricaHttp& Http;
};

// Whether the developer marker "Eh.Programador" lies beside the executable.
bool EhProgramador(TAmbiente& AAmbiente);

// One HTTP client and any number of requests, one after the other, each
// with the single "Authorization: Bearer <token>" header and nothing of the
// request before it. Made for one piece of work: the base URL is chosen
// once, at construction, so placing or removing the marker takes effect at
// the next piece of work.
//
// Every request fails the same way, with ENuvem carrying the text the log
// shows: the answer's body for a status of 400 to 499, the status line
// ("HTTP/1.1 503 Service Unavailable") for 500 and above, "REST request
// failed: <cause>" when no answer came. Any status below 400 is a success.
class TClienteNuvem {
 public:
  TClienteNuvem(const TAcessoNuvem& AAcesso, TNuvem ANuvem);
  TClienteNuvem(const TClienteNuvem&) = delete;
  TClienteNuvem& operator=(const TClienteNuvem&) = delete;

  const std::string& UrlBase() const { return FUrlBase; }

  // GET ARecurso followed by AEmpresaId as one path segment; the body of
  // the answer, unchanged.
  std::string Consultar(const std::string& ARecurso, const std::string& AEmpresaId);
  // A "maxCodAtualizacao" GET: the body read as a whole number, -1 when it
  // is not one (LerMaxCodigoAtualizacao).
  int MaxCodigoAtualizacao(const std::string& ARecurso, const std::string& AEmpresaId);
  // POST the compact text of AJson (array or object) to ARecurso as
  // "application/json". The answer's body is not read.
  void Enviar(const std::string& ARecurso, const TJsonEscritor& AJson);
  // The same with the text already taken from its writer
  // (TJsonEscritor::Extrair): the body is not copied.
  void Enviar(const std::string& ARecurso, std::string AJson);

 private:
  // GET without a body, POST with one.
  TRespostaHttp Executar(const char* AMetodo, std::string AUrl, std::optional<std::string> ACorpo);

  std::string FUrlBase;
  std::unique_ptr<THttpCliente> FHttp;
};

// AValor as one URL path segment: letters, digits and "-._~" stand as they
// are, every other byte as %XX. A company id holding "/", "?" or "#" must
// never reach another resource (and another company's mark).
std::string CodificarSegmento(const std::string& AValor);

// The answer of a "maxCodAtualizacao" GET: an optional sign and ASCII
// digits that fit 32 bits; anything else is -1.
int LerMaxCodigoAtualizacao(const std::string& ACorpo);

}  // namespace borvan
