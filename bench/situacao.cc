/*
 * Measures how the wall time of /STATUS grows with the number of enrolled companies when every
 * cloud answer is delayed. TFabricaHttpMemoria routes the service's requests to two in-memory
 * clouds that answer after the same delay. For each company count the database is re-enrolled,
 * then ExecutarSituacao runs with 8 GETs in parallel and, for small counts, with one at a time.
 * Any run that does not end in SITUACAO_EM_DIA aborts the whole measurement.
 */
#include "bench/situacao.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "bench/comum.h"
#include "service/situacao.h"
#include "support/utilidades.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan::bench {
namespace {

constexpr auto ATRASO = std::chrono::milliseconds(20);

// Marks above every local code and the digest of the options as
// bench/*.sql write them: every company in sync, each answer ATRASO late.
void ResponderComAtraso(TNuvemLocal& ANuvem) {
  const std::string md5 = CalcularMd5("1|01|15");
  ANuvem.RespondaCom([md5](const std::string& AMetodo, const std::string& ARecurso, const std::string&) {
    // The sleep is inside the responder, so delays overlap only when the service sends requests in
    // parallel. For example, 400 GETs one at a time take at least 8 s.
    std::this_thread::sleep_for(ATRASO);
    if (AMetodo != "GET") return TRespostaNuvem{200, ""};
    return TRespostaNuvem{200, ARecurso.find("/maxCodAtualizacao/") != std::string::npos ? "2000000000" : md5};
  });
}

}  // namespace

void SituacaoPorEmpresas(const TOpcoesTique& AOpcoes, const std::string& ABanco, const std::vector<int>& AEmpresas) {
  const std::string dir = AOpcoes.Trabalho + "/situacao";
  PrepararDiretorio(dir, ABanco);
  TAmbienteBench ambiente(dir);
  TNuvemLocal quenda(TNuvem::Quenda), lumio(TNuvem::Lumio);
  for (TNuvemLocal* nuvem : {&quenda, &lumio}) ResponderComAtraso(*nuvem);
  TFabricaHttpMemoria http(quenda, lumio);

  std::printf("\n/STATUS com k empresas nas duas nuvens, cada resposta %lld ms depois\n",
              static_cast<long long>(ATRASO.count()));
  std::printf("%8s %8s %14s %14s %10s %8s\n", "empresas", "GETs", "parede s (8)", "parede s (1)", "1/8", "código");
  for (const int empresas : AEmpresas) {
    InscreverEmpresas(AOpcoes.Isql, ABanco, empresas, AOpcoes.Trabalho);
    double parede[2] = {0, 0};
    int codigo = 0;
    uint64_t gets = 0;
    // Side by side: the GETs 8 at a time, as /STATUS sends them, and one
    // at a time (while that takes less than about 20 s).
    const bool umPorVez = empresas <= 50;
    for (const int paralelas : {8, 1}) {
      // Above 50 companies the one-at-a-time run is skipped, and its columns print as '-'.
      if (paralelas == 1 && !umPorVez) continue;
      TOpcoesSituacao opcoes;
      opcoes.Paralelas = paralelas;
      std::ostringstream saida;
      // The counters are reset before each run, so after the loop gets holds the last run's count:
      // the one-at-a-time run if it happened, otherwise the parallel one.
      quenda.ZerarContagem();
      lumio.ZerarContagem();
      const auto inicio = std::chrono::steady_clock::now();
      codigo = ExecutarSituacao(ambiente, http, saida, opcoes);
      // Index 0 holds the 8-way time and index 1 the sequential time. The printed ratio is
      // sequential over parallel, or 0 when the parallel time is 0.
      parede[paralelas == 8 ? 0 : 1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      gets = quenda.Contagem().Gets + lumio.Contagem().Gets;
      if (codigo != SITUACAO_EM_DIA) throw std::runtime_error("/STATUS did not find every company in sync:\n" + saida.str());
    }
    if (umPorVez) {
      std::printf("%8d %8llu %14.2f %14.2f %10.1f %8d\n", empresas, static_cast<unsigned long long>(gets),
                  parede[0], parede[1], parede[0] > 0 ? parede[1] / parede[0] : 0.0, codigo);
    } else {
      std::printf("%8d %8llu %14.2f %14s %10s %8d\n", empresas, static_cast<unsigned long long>(gets), parede[0],
                  "-", "-", codigo);
    }
    std::fflush(stdout);
  }
}

}  // namespace borvan::bench
