// The stand-in for the Quenda and Lumio clouds, one library for the
// NuvemLocal tool, the tests and the benchmark. This header holds the
// transport-free part: the resources of each cloud, what a cloud
// remembers, the faults it can be told to inject, the answers a test or
// the benchmark scripts, the requests it records and counts, and the
// tool's command line. servidor_nuvem.h puts a cloud on loopback HTTP;
// http_nuvem.h hands it requests in memory.
#pragma once

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cloud/cliente_nuvem.h"

namespace borvan {

// Default body of a refused request.
inline constexpr const char* KCorpoRecusaPadrao = "Recurso recusado pela nuvem local";

// What an injected fault does to the request it hits.
enum class TTipoFalha {
  Recusar,  // answers FStatus/FCorpo; nothing is remembered
  Cortar,   // remembers the data, then closes the connection halfway
            // through the answer: the sender cannot know it arrived
  Reter,    // remembers the data and holds the answer FSegundos first
};

// A fault to inject. FRecurso names what is hit, as the request lines
// print it: a post resource ("clientes"), a mark query
// ("clientes/maxCodAtualizacao") or the options digest query
// ("opcoes/CodigoMd5").
struct TRecusa {
  std::optional<TNuvem> FNuvem;  // empty: every cloud that has the resource
  std::string FRecurso;
  TTipoFalha FTipo = TTipoFalha::Recusar;
  int FStatus = 400;
  std::string FCorpo = KCorpoRecusaPadrao;
  int FSegundos = 0;  // TTipoFalha::Reter only
  // 0: every request. N > 0: only the N-th request of FRecurso counted from
  // the moment the refusal is set, once.
  int64_t FEnesima = 0;
};

// Reads "[quenda:|lumio:]RECURSO[=STATUS[:CORPO]]" (cloud prefix in any
// letter case; CORPO may hold ':' and '='). Throws EBorvanErro when the
// text is malformed, the status is outside 200..599 or no cloud (the named
// one, when given) has the resource.
TRecusa LerRecusa(const std::string& ATexto);

// Reads "[quenda:|lumio:]RECURSO=N[:STATUS[:CORPO]]": refuse the N-th
// request only. Throws EBorvanErro as LerRecusa, and when N < 1.
TRecusa LerRecusaEnesima(const std::string& ATexto);

// Reads "[quenda:|lumio:]RECURSO[=N]": cut the answer of every request
// of RECURSO, or of the N-th only. Throws EBorvanErro as LerRecusa.
TRecusa LerCorte(const std::string& ATexto);

// Reads "[quenda:|lumio:]RECURSO=SEGUNDOS[:N]": hold the answer SEGUNDOS
// (1..600) for every request of RECURSO, or for the N-th only. Throws
// EBorvanErro as LerRecusa.
TRecusa LerRetencao(const std::string& ATexto);

// Seeded random refusals of posts: each accepted-looking post is refused
// with probability FFracao, with a status drawn from KStatusAleatorios.
struct TFalhasAleatorias {
  double FFracao = 0;  // 0: off; at most 1
  uint64_t FSemente = 1;
};

// The statuses random refusals draw from: the client errors and server
// errors a real cloud answers under load or after a bad deploy.
inline constexpr int KStatusAleatorios[] = {400, 409, 422, 429, 500, 502, 503, 504};

// True iff the cloud has what ARecurso names (see TRecusa::FRecurso).
bool RecusavelNa(TNuvem ANuvem, const std::string& ARecurso);

struct TOpcoesNuvemLocal {
  int FPortaQuenda = 8090;
  int FPortaLumio = 8091;
  std::string FArquivoJsonl;  // empty: no JSON Lines record
  std::vector<TRecusa> FRecusas;  // every kind of fault
  TFalhasAleatorias FAleatorias;
  bool FIndisponivel = false;
  bool FAjuda = false;
};

// Reads the command line (without the program name). Ports 0..65535, 0
// meaning any free port. Throws EBorvanErro naming the faulty argument.
TOpcoesNuvemLocal LerOpcoes(const std::vector<std::string>& AArgumentos);

// Text of --ajuda.
std::string TextoAjuda();

// Appends one JSON line per received body, shared by both clouds.
class TRegistroJsonl {
 public:
  // Opens ACaminho for appending; throws EBorvanErro when it cannot.
  explicit TRegistroJsonl(const std::string& ACaminho);
  TRegistroJsonl(const TRegistroJsonl&) = delete;
  TRegistroJsonl& operator=(const TRegistroJsonl&) = delete;

  // {"nuvem":..,"recurso":..,"corpo":<ACorpo verbatim>,"status":..} when
  // ACorpo is valid JSON, otherwise the text goes as the string
  // "corpoTexto". Flushed at once.
  void Gravar(TNuvem ANuvem, const std::string& ARecurso, const std::string& ACorpo, bool AJsonValido,
              int AStatus);

 private:
  std::mutex FTrava;
  std::ofstream FArquivo;
};

// One request as a cloud receives it, whatever carried it.
struct TRequisicaoRecebida {
  std::string Metodo;   // "GET", "POST", ...
  // The target as sent, %XX escapes and query kept:
  // "/api/clientes/maxCodAtualizacao/empresa/77".
  std::string Caminho;
  // Caminho without its leading "/api/": "clientes/...". Set by the cloud.
  std::string Recurso;
  std::vector<std::pair<std::string, std::string>> Cabecalhos;  // duplicates kept
  std::string Corpo;
  // The connection it came on: equal numbers, one connection. Over HTTP the
  // client's port; in memory the client's own number.
  int Conexao = 0;

  // The first value of the header ANome (any letter case), "" when absent.
  std::string Cabecalho(const std::string& ANome) const;
  // How many times the header ANome was sent.
  size_t QuantidadeCabecalho(const std::string& ANome) const;
};

struct TRespostaNuvem {
  int Status = 200;
  std::string Corpo;
  std::string Tipo = "text/plain; charset=utf-8";
  // What only a transport can carry out: hold the answer this long (a
  // held fault, or the answer time of a cloud far away), or send part of
  // it and close the connection.
  std::chrono::milliseconds Retencao{0};
  bool Cortar = false;
};

// A scripted answer: (method, resource as recorded, body) -> answer.
using TFuncaoResposta =
    std::function<TRespostaNuvem(const std::string& AMetodo, const std::string& ARecurso, const std::string& ACorpo)>;

// What a cloud has received since it was made or last zeroed.
struct TContagemNuvem {
  uint64_t Requisicoes = 0;
  uint64_t Gets = 0;
  uint64_t Posts = 0;
  uint64_t BytesRecebidos = 0;
  // Distinct connections seen (see TRequisicaoRecebida::Conexao).
  uint64_t Conexoes = 0;
};

// One cloud: its resources, what it has received and its faults.
// Thread-safe: the HTTP server calls it from several threads. Its memory
// stays flat however many rows go through it, unless it records requests.
class TNuvemLocal {
 public:
  using TImprimir = std::function<void(const std::string&)>;

  // AImprimir receives one line per request answered by the cloud itself
  // (none when empty). AJsonl may be null; when not, it must outlive this
  // object.
  explicit TNuvemLocal(TNuvem ANuvem, TImprimir AImprimir = {}, TRegistroJsonl* AJsonl = nullptr);
  TNuvemLocal(const TNuvemLocal&) = delete;
  TNuvemLocal& operator=(const TNuvemLocal&) = delete;

  TNuvem Nuvem() const { return FNuvem; }

  // Answers one request, whatever carried it. Counts it, records it when
  // recording is on, then answers by the first of: the function of
  // RespondaCom; the rule of Responder with the longest matching resource
  // prefix (and the method, when the rule names one; on a tie the later
  // rule); AtenderApi for a path under "/api/"; 404 for any other path.
  // A scripted answer leaves the cloud's memory untouched. An exception
  // on the way becomes a 500 answer carrying its message.
  TRespostaNuvem Atender(TRequisicaoRecebida ARequisicao);

  // A request under /api/. ACaminho is the decoded path after "/api/";
  // AAutorizacao the Authorization header, empty when absent. Answers, in
  // this order: 503 when unavailable, 401 without a bearer token, 404 for
  // what the cloud does not have, 400 for a body that is not valid JSON or
  // not the resource's shape (array of objects, or one object for
  // "services" and "opcoes"; every object with a string "empresaId", an
  // integer "codAtualizacao" where the resource has a mark, a string
  // "md5Atualizacao" for "opcoes"), then an injected refusal, then a
  // random refusal (posts only); otherwise 200 and the data is remembered
  // (a cut or held answer included). A mark query answers the highest
  // "codAtualizacao" received for the company ("0" for none), the digest
  // query the last "md5Atualizacao" ("" for none).
  TRespostaNuvem AtenderApi(const std::string& AMetodo, const std::string& ACaminho,
                            const std::string& AAutorizacao, const std::string& ACorpo);

  // A request under /controle/ (ACaminho after it), with its query
  // parameters: POST recusar (recurso, status, corpo, n), POST cortar
  // (recurso, n), POST reter (recurso, segundos, n), POST aleatorias
  // (fracao, semente), POST indisponivel (ativo), POST normal, GET estado.
  // Acts on this cloud only;
  // answers 400 for bad parameters and 404 for an unknown command.
  TRespostaNuvem Controlar(const std::string& AMetodo, const std::string& ACaminho,
                           const std::map<std::string, std::string>& AParametros);

  // REQUIRES: RecusavelNa(Nuvem(), ARecusa.FRecurso). A new fault of
  // every request replaces the previous one of the same resource.
  void Recusar(const TRecusa& ARecusa);
  // Restarts the random sequence from ASemente; a fraction of 0 turns the
  // random refusals off. REQUIRES: 0 <= FFracao <= 1.
  void DefinirAleatorias(const TFalhasAleatorias& AAleatorias);
  void DefinirIndisponivel(bool AIndisponivel);
  // Clears every injected fault, random ones included; what was received
  // stays.
  void Normalizar();
  // Marks, digests, counters and faults as JSON text.
  std::string Estado() const;

  // Scripted answers (see Atender). AStatus/ACorpo answer every request
  // whose resource begins with APrefixoRecurso.
  void RespondaCom(TFuncaoResposta AFuncao);
  void Responder(const std::string& APrefixoRecurso, int AStatus, std::string ACorpo = "");
  void Responder(const std::string& AMetodo, const std::string& APrefixoRecurso, int AStatus,
                 std::string ACorpo);
  // Forgets the function and the rules: the cloud answers by itself again.
  void RestaurarRespostas();

  // Off by default: a recording grows with every request.
  void GravarRequisicoes(bool AGravar);
  // A copy of the requests recorded so far, in arrival order.
  std::vector<TRequisicaoRecebida> Requisicoes() const;
  // Forgets the requests recorded (answers and memory stay).
  void Limpar();
  // Waits until at least AQuantidade requests are recorded; false on
  // timeout.
  bool AguardarRequisicoes(size_t AQuantidade,
                           std::chrono::milliseconds ATempo = std::chrono::seconds(10)) const;

  TContagemNuvem Contagem() const;
  void ZerarContagem();

  // Prints a line that does not belong to a request (start, stop, errors of
  // the HTTP layer).
  void Imprimir(const std::string& ALinha) const {
    if (FImprimir) FImprimir(ALinha);
  }

 private:
  struct TEmpresaRecebida {
    int64_t FMaxCodAtualizacao = 0;
    int64_t FObjetos = 0;
    int64_t FPosts = 0;
    std::optional<std::string> FMd5Atualizacao;
    std::string FUltimoCorpo;  // object bodies only ("services", "opcoes")
  };
  struct TRecursoRecebido {
    int64_t FPosts = 0;
    int64_t FConsultas = 0;
    int64_t FRecusados = 0;
    std::map<std::string, TEmpresaRecebida> FEmpresas;
  };
  struct TRecusaAtiva {
    TRecusa FRecusa;
    int64_t FContagemInicial = 0;
  };
  struct TRegra {
    std::string FMetodo;  // empty: any
    std::string FPrefixo;
    TRespostaNuvem FResposta;
  };

  // Marks AResposta with what a cut or held fault asks of the transport.
  static void AplicarFalha(const std::optional<TRecusa>& AFalha, TRespostaNuvem& AResposta);

  // REQUIRES: FTrava held. Counts the request and returns the refusal that
  // applies to it, if any (a spent N-th refusal is dropped).
  std::optional<TRecusa> RecusaPara(const std::string& AChave);

  // REQUIRES: FTrava held. The scripted answer to ARequisicao, if any.
  std::optional<TRespostaNuvem> RespostaRoteirizada(const TRequisicaoRecebida& ARequisicao) const;

  const TNuvem FNuvem;
  const TImprimir FImprimir;
  TRegistroJsonl* const FJsonl;

  mutable std::mutex FTrava;
  bool FIndisponivel = false;
  std::vector<TRecusaAtiva> FRecusas;
  TFalhasAleatorias FAleatorias;
  std::mt19937_64 FGerador;
  std::map<std::string, int64_t> FPedidosPorChave;
  std::map<std::string, TRecursoRecebido> FRecursos;

  TFuncaoResposta FFuncao;
  std::vector<TRegra> FRegras;

  bool FGravar = false;
  std::vector<TRequisicaoRecebida> FRecebidas;
  mutable std::condition_variable FChegada;

  TContagemNuvem FContagem;
  // Connections by number modulo 2^16 (a port over HTTP): flat memory.
  std::bitset<65536> FConexoesVistas;
};

}  // namespace borvan
