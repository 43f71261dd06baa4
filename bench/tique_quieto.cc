#include "bench/tique_quieto.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bench/comum.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "service/principal_service.h"
#include "support/utilidades.h"
#include "sync/sincronizador.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan::bench {
namespace {

using Relogio = std::chrono::steady_clock;

// ---- the decision of a quiet tick as it was -------------------------------

// A step that decides as the service used to: the maximum of all the
// company's rows of its table, by a statement prepared and run in a
// transaction of its own every time, against the mark. When that says go
// on, the service's own run of the entity follows.
void DecidirComoAntes(TSincronizador& S, const TEntidade& AAntiga, TNuvem ANuvem) {
  const TEntidade& real = EntidadeDaTabela(AAntiga.Tabela);
  // Mark 0 is learned by the real run.
  const int32_t marca = S.Empresa().Marca(real);
  if (marca == 0 || S.MaxCodigoAtualizacaoLocal(real) > marca) S.Executar(real, ANuvem);
}

// The service's own entities, each deciding as before; the options, which
// have no table of marks, as they are.
class TPassosAntigos {
 public:
  TPassosAntigos() {
    for (const TEntidade* entidade : Entidades()) {
      TEntidade antiga = *entidade;
      for (std::optional<TCaminho>* caminho : {&antiga.Quenda, &antiga.Lumio}) {
        if (*caminho && (*caminho)->ExecutarProprio == nullptr) (*caminho)->ExecutarProprio = DecidirComoAntes;
      }
      FAntigas.push_back(antiga);
    }
    for (TNuvem nuvem : {TNuvem::Quenda, TNuvem::Lumio}) {
      auto& passos = nuvem == TNuvem::Quenda ? FPassos.Quenda : FPassos.Lumio;
      for (const TEntidade* entidade : PassosServico().De(nuvem)) passos.push_back(&Antiga(*entidade));
    }
  }
  TPassosAntigos(const TPassosAntigos&) = delete;
  TPassosAntigos& operator=(const TPassosAntigos&) = delete;

  const TPassos& Passos() const { return FPassos; }

 private:
  const TEntidade& Antiga(const TEntidade& AReal) const {
    for (const TEntidade& antiga : FAntigas)
      if (std::string(antiga.Tabela) == AReal.Tabela) return antiga;
    throw std::runtime_error(std::string("no old step for ") + AReal.Tabela);
  }

  std::deque<TEntidade> FAntigas;  // stable addresses
  TPassos FPassos;
};

// ---- clouds, monitor, one tick --------------------------------------------

// Both clouds in memory, holding marks above every local code and the
// digest of the options as bench/*.sql write them (1, '01', '15'); posts
// are accepted unread.
struct TNuvensMemoria {
  TNuvensMemoria() {
    for (TNuvemLocal* nuvem : {&Quenda, &Lumio}) ResponderSemLer(*nuvem, "2000000000", CalcularMd5("1|01|15"));
  }
  uint64_t Requisicoes() const { return Quenda.Contagem().Requisicoes + Lumio.Contagem().Requisicoes; }

  TNuvemLocal Quenda{TNuvem::Quenda};
  TNuvemLocal Lumio{TNuvem::Lumio};
  TFabricaHttpMemoria Http{Quenda, Lumio};
};

// What the database server did for everyone but the monitor itself.
struct TContadoresBanco {
  uint64_t Paginas = 0;    // page fetches
  uint64_t Registros = 0;  // records read, in sequence or through an index
};

// Firebird's counters of one database, read on an attachment of its own
// that stays open while the database is measured: the server keeps the
// database (and its cache) open between ticks, as it does for a back
// office in use. The database's totals go on counting the attachments
// that have closed, so a tick's share is a difference of two reads.
class TMonitor {
 public:
  TMonitor(TAmbiente& AAmbiente, const std::string& ADefinicoes)
      : FConexao(AAmbiente, ADefinicoes, "Borvan", "sysdba", "quillfern") {
    FConexao.Abrir();
  }

  TContadoresBanco Ler() {
    // A query of its own each time: a new transaction, a new snapshot.
    TQuery query(FConexao);
    query.SetSql(
        "select"
        " (select I.MON$PAGE_FETCHES from MON$DATABASE D"
        "    join MON$IO_STATS I on I.MON$STAT_ID = D.MON$STAT_ID),"
        " (select I.MON$PAGE_FETCHES from MON$ATTACHMENTS A"
        "    join MON$IO_STATS I on I.MON$STAT_ID = A.MON$STAT_ID"
        "   where A.MON$ATTACHMENT_ID = current_connection),"
        " (select R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS from MON$DATABASE D"
        "    join MON$RECORD_STATS R on R.MON$STAT_ID = D.MON$STAT_ID),"
        " (select R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS from MON$ATTACHMENTS A"
        "    join MON$RECORD_STATS R on R.MON$STAT_ID = A.MON$STAT_ID"
        "   where A.MON$ATTACHMENT_ID = current_connection)"
        " from RDB$DATABASE");
    query.Abrir();
    const auto numero = [&query](int AColuna) { return std::stoull(query.Texto(AColuna)); };
    return {numero(0) - numero(1), numero(2) - numero(3)};
  }

 private:
  TConexao FConexao;
};

struct TMedidaTique {
  double ParedeMs = 0;
  double CpuServidor = 0;  // s
  TContadoresBanco Banco;
  TEstatisticasConexao Conexao;
  uint64_t Requisicoes = 0;
};

TMedidaTique MedirTique(TBorvanSistemas& AServico, TMonitor& AMonitor, const TNuvensMemoria& ANuvens) {
  const TContadoresBanco bancoAntes = AMonitor.Ler();
  const TEstatisticasConexao conexaoAntes = AServico.ConexaoBorvan().Estatisticas();
  const uint64_t requisicoesAntes = ANuvens.Requisicoes();
  const double cpuAntes = CpuServidorFirebird();
  const auto inicio = Relogio::now();
  AServico.ExecutarCiclo();
  const auto fim = Relogio::now();
  const double cpuDepois = CpuServidorFirebird();
  const TContadoresBanco bancoDepois = AMonitor.Ler();
  const TEstatisticasConexao& conexaoDepois = AServico.ConexaoBorvan().Estatisticas();

  TMedidaTique medida;
  medida.ParedeMs = std::chrono::duration<double, std::milli>(fim - inicio).count();
  medida.CpuServidor = cpuDepois - cpuAntes;
  medida.Banco = {bancoDepois.Paginas - bancoAntes.Paginas, bancoDepois.Registros - bancoAntes.Registros};
  medida.Conexao.Conexoes = conexaoDepois.Conexoes - conexaoAntes.Conexoes;
  medida.Conexao.Consultas = conexaoDepois.Consultas - conexaoAntes.Consultas;
  medida.Conexao.Preparos = conexaoDepois.Preparos - conexaoAntes.Preparos;
  medida.Conexao.Transacoes = conexaoDepois.Transacoes - conexaoAntes.Transacoes;
  medida.Requisicoes = ANuvens.Requisicoes() - requisicoesAntes;
  if (medida.Requisicoes != 0) throw std::runtime_error("the tick was not quiet: it reached a cloud");
  return medida;
}

// The passes catch their errors and log them: a tick that failed would
// look quiet and cheap.
void ExigirLogSemErro(const std::string& ADiretorio) {
  std::ifstream log(ADiretorio + "/BorvanService.log", std::ios::binary);
  for (std::string linha; std::getline(log, linha);) {
    if (linha.find(" - ERROR: ") != std::string::npos) throw std::runtime_error("the tick failed: " + linha);
  }
}

template <class T, class F>
T Mediana(const std::vector<TMedidaTique>& AMedidas, F ACampo) {
  std::vector<T> valores;
  for (const auto& medida : AMedidas) valores.push_back(ACampo(medida));
  std::sort(valores.begin(), valores.end());
  return valores[valores.size() / 2];
}

template <class T, class F>
T Minimo(const std::vector<TMedidaTique>& AMedidas, F ACampo) {
  T menor = ACampo(AMedidas.front());
  for (const auto& medida : AMedidas) menor = std::min(menor, ACampo(medida));
  return menor;
}

// The counters of the connection are the same in every quiet tick; the
// largest guards against one that was not.
template <class F>
unsigned long long Maior(const std::vector<TMedidaTique>& AMedidas, F ACampo) {
  unsigned long long maior = 0;
  for (const auto& medida : AMedidas) maior = std::max<unsigned long long>(maior, ACampo(medida));
  return maior;
}

}  // namespace

void TiqueQuietoPorN(const TOpcoesTique& AOpcoes, const std::map<long, std::string>& ABancos) {
  struct TLinha {
    long N;
    std::vector<TMedidaTique> Antes, Depois;
  };
  std::vector<TLinha> linhas;
  for (const auto& [n, banco] : ABancos) {
    const std::string dir = AOpcoes.Trabalho + "/tique-" + std::to_string(n);
    PrepararDiretorio(dir, banco);
    TAmbienteBench ambiente(dir);
    TNuvensMemoria nuvens;
    TMonitor monitor(ambiente, dir + "/ConnectionDefs.ini");
    const TPassosAntigos passosAntigos;
    TBorvanSistemas depois(ambiente, nuvens.Http);
    TBorvanSistemas antes(ambiente, nuvens.Http, {}, passosAntigos.Passos());
    for (TBorvanSistemas* servico : {&depois, &antes}) {
      servico->IniciarServico();
      servico->ExecutarCiclo();  // learns every mark and the options digest
      servico->ExecutarCiclo();  // unmeasured: the same caches for both
    }
    TLinha linha{n, {}, {}};
    // In turns, so that the load of the machine falls on both alike.
    for (int t = 0; t < AOpcoes.Tiques; ++t) {
      linha.Depois.push_back(MedirTique(depois, monitor, nuvens));
      linha.Antes.push_back(MedirTique(antes, monitor, nuvens));
    }
    ExigirLogSemErro(dir);
    std::fprintf(stderr, "  tique N=%ld: %.1f ms antes, %.1f ms depois\n", n,
                 Mediana<double>(linha.Antes, [](auto& m) { return m.ParedeMs; }),
                 Mediana<double>(linha.Depois, [](auto& m) { return m.ParedeMs; }));
    linhas.push_back(std::move(linha));
  }

  std::printf("\nTique sem mudanças, empresa 1 nas duas nuvens (mediana de %d tiques por caminho)\n"
              "antes = MAX(COD_ATUALIZACAO) de todas as linhas da empresa; depois = o tique de hoje\n",
              AOpcoes.Tiques);
  std::printf("%-9s %-7s %10s %10s %12s %12s %10s %10s %9s %11s %9s\n", "N", "caminho", "páginas", "registros",
              "CPU serv. s", "mín. CPU s", "parede ms", "consultas", "preparos", "transações", "conexões");
  for (const TLinha& linha : linhas) {
    for (const auto& [nome, medidas] : {std::pair<const char*, const std::vector<TMedidaTique>&>{"antes", linha.Antes},
                                        {"depois", linha.Depois}}) {
      std::printf("%-9ld %-7s %10llu %10llu %12.4f %12.4f %10.1f %10llu %9llu %11llu %9llu\n", linha.N, nome,
                  Mediana<unsigned long long>(medidas, [](auto& m) { return m.Banco.Paginas; }),
                  Mediana<unsigned long long>(medidas, [](auto& m) { return m.Banco.Registros; }),
                  Mediana<double>(medidas, [](auto& m) { return m.CpuServidor; }),
                  Minimo<double>(medidas, [](auto& m) { return m.CpuServidor; }),
                  Mediana<double>(medidas, [](auto& m) { return m.ParedeMs; }),
                  Maior(medidas, [](auto& m) { return m.Conexao.Consultas; }),
                  Maior(medidas, [](auto& m) { return m.Conexao.Preparos; }),
                  Maior(medidas, [](auto& m) { return m.Conexao.Transacoes; }),
                  Maior(medidas, [](auto& m) { return m.Conexao.Conexoes; }));
    }
  }
  std::printf("\n%-9s %16s %16s %16s\n", "N", "páginas a/d", "CPU serv. a/d", "parede a/d");
  for (const TLinha& linha : linhas) {
    const auto razao = [&linha](auto ACampo) {
      const double depois = Mediana<double>(linha.Depois, ACampo);
      return depois > 0 ? Mediana<double>(linha.Antes, ACampo) / depois : 0.0;
    };
    std::printf("%-9ld %16.1f %16.1f %16.1f\n", linha.N,
                razao([](auto& m) { return static_cast<double>(m.Banco.Paginas); }),
                razao([](auto& m) { return m.CpuServidor; }), razao([](auto& m) { return m.ParedeMs; }));
  }
  std::fflush(stdout);
}

void TiqueQuietoPorEmpresas(const TOpcoesTique& AOpcoes, const std::string& ABanco,
                            const std::vector<int>& AEmpresas) {
  const std::string dir = AOpcoes.Trabalho + "/empresas";
  PrepararDiretorio(dir, ABanco);
  TAmbienteBench ambiente(dir);
  TNuvensMemoria nuvens;
  TMonitor monitor(ambiente, dir + "/ConnectionDefs.ini");

  std::printf("\nTique sem mudanças com k empresas nas duas nuvens (mediana de %d tiques)\n", AOpcoes.Tiques);
  std::printf("%8s %10s %11s %11s %9s %10s %12s %10s %9s %11s %9s %12s\n", "empresas", "parede ms", "ms/empresa",
              "mín/empresa", "páginas", "pág./emp.", "CPU serv. ms", "consultas", "preparos", "transações",
              "conexões", "requisições");
  for (const int empresas : AEmpresas) {
    const std::string k = std::to_string(empresas);
    InscreverEmpresas(AOpcoes.Isql, ABanco, empresas, AOpcoes.Trabalho);
    TBorvanSistemas servico(ambiente, nuvens.Http);
    servico.IniciarServico();
    servico.ExecutarCiclo();  // learns every mark and the options digest
    if (servico.EmpresasQuenda().size() != static_cast<size_t>(empresas) ||
        servico.EmpresasLumio().size() != static_cast<size_t>(empresas)) {
      throw std::runtime_error("the database holds fewer than " + k + " companies");
    }
    std::vector<TMedidaTique> medidas;
    for (int t = 0; t < AOpcoes.Tiques; ++t) medidas.push_back(MedirTique(servico, monitor, nuvens));
    ExigirLogSemErro(dir);
    const double parede = Mediana<double>(medidas, [](auto& m) { return m.ParedeMs; });
    const auto paginas = Mediana<unsigned long long>(medidas, [](auto& m) { return m.Banco.Paginas; });
    std::printf("%8d %10.1f %11.2f %11.2f %9llu %10.0f %12.1f %10llu %9llu %11llu %9llu %12llu\n", empresas, parede,
                parede / empresas, Minimo<double>(medidas, [](auto& m) { return m.ParedeMs; }) / empresas, paginas,
                static_cast<double>(paginas) / empresas,
                1000 * Mediana<double>(medidas, [](auto& m) { return m.CpuServidor; }),
                Maior(medidas, [](auto& m) { return m.Conexao.Consultas; }),
                Maior(medidas, [](auto& m) { return m.Conexao.Preparos; }),
                Maior(medidas, [](auto& m) { return m.Conexao.Transacoes; }),
                Maior(medidas, [](auto& m) { return m.Conexao.Conexoes; }),
                Maior(medidas, [](auto& m) { return m.Requisicoes; }));
    std::fflush(stdout);
  }
}

}  // namespace borvan::bench
