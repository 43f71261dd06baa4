// The benchmark of the first load and of the quiet tick. The parent
// serves the stand-in clouds and runs every measured first-load path in a
// child process of its own, so that CPU time and peak resident memory
// belong to that path alone:
//   a  the Lumio statement through our db layer, every column read, no JSON;
//   b  the real synchronizer with the stand-in clouds answering in memory;
//   c  the real synchronizer through libcurl to the parent's Lumio stand-in
//      on a free loopback port;
//   d  isql-fb running the same statement with its output to /dev/null;
//   e  as c, with the pass as it was before its steps overlapped, fetch,
//      batch and post one after the other (EnviarSequencial, kept here
//      only);
//   f  c with every post answered KAtrasoNuvem late;
//   g  e with every post answered KAtrasoNuvem late.
// The stand-ins answer by script, without reading the bodies, and keep
// only counters, so their memory stays flat however many rows go through.
// The paths of one repetition run one after the other on the same data.
// The quiet tick runs in this process (tique_quieto.h): on the same
// databases, before and after side by side, and with 1 to 200 companies.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/comum.h"
#include "bench/situacao.h"
#include "bench/tique_quieto.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/plataforma.h"
#include "support/log.h"
#include "sync/empresa.h"
#include "sync/sincronizador.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"
#include "tools/nuvem_local/servidor_nuvem.h"

namespace borvan::bench {
namespace {

using Relogio = std::chrono::steady_clock;

// The answer time of a cloud far away, for paths f and g.
constexpr std::chrono::milliseconds KAtrasoNuvem{20};

// The paths of the first load, in the order each repetition runs them.
constexpr char KCaminhos[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};

// Posts of path ACaminho are answered KAtrasoNuvem late.
bool ComAtraso(char ACaminho) { return ACaminho == 'f' || ACaminho == 'g'; }

// The statement of the Lumio run of ATabela, as the service sends it (the
// parameters become literals for isql-fb).
std::string SqlLumio(const char* ATabela) { return EntidadeDaTabela(ATabela).Lumio->Sql; }

// How the bare fetch reads each column: the reader the mapping uses.
enum class TLeitura { Texto, Inteiro, Decimal, Data };

const std::vector<TLeitura>& LeiturasClientes() {
  using L = TLeitura;
  static const std::vector<TLeitura> leituras = {
      L::Inteiro, L::Texto,   L::Texto,   L::Texto, L::Texto, L::Texto,   L::Texto,
      L::Texto,   L::Texto,   L::Texto,   L::Texto, L::Texto, L::Texto,   L::Texto,
      L::Texto,   L::Decimal, L::Data,    L::Data,  L::Decimal, L::Inteiro, L::Texto,
      L::Inteiro, L::Inteiro, L::Texto,   L::Inteiro};
  return leituras;
}

const std::vector<TLeitura>& LeiturasProdutos() {
  using L = TLeitura;
  static const std::vector<TLeitura> leituras = {
      L::Inteiro, L::Texto, L::Texto,   L::Texto,   L::Decimal, L::Texto,  L::Texto,
      L::Texto,   L::Decimal, L::Texto, L::Texto,   L::Texto,   L::Decimal, L::Decimal,
      L::Texto,   L::Texto,   L::Texto, L::Texto,   L::Inteiro};
  return leituras;
}

// Both stand-in clouds on free loopback ports, answering without reading.
struct TNuvensBench {
  TNuvensBench() {
    for (auto* nuvem : {&Quenda, &Lumio}) ResponderSemLer(*nuvem, "0", "");
    PortaQuenda = ServidorQuenda.Ligar(0);
    PortaLumio = ServidorLumio.Ligar(0);
    ServidorQuenda.Iniciar();
    ServidorLumio.Iniciar();
  }

  TNuvemLocal Quenda{TNuvem::Quenda};
  TNuvemLocal Lumio{TNuvem::Lumio};
  TServidorNuvem ServidorQuenda{Quenda};
  TServidorNuvem ServidorLumio{Lumio};
  int PortaQuenda = 0;
  int PortaLumio = 0;
};

std::string UrlBase(int APorta) { return "http://127.0.0.1:" + std::to_string(APorta) + "/api/"; }

// ---- child side -------------------------------------------------------------

int FilhoBusca(TAmbiente& AAmbiente, const std::string& AEntidade) {
  const bool clientes = AEntidade == "clientes";
  const auto& leituras = clientes ? LeiturasClientes() : LeiturasProdutos();
  TConexao conexao(AAmbiente, AAmbiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini"), "Borvan", "sysdba",
                   "quillfern");
  TQuery query(conexao);
  query.SetSql(SqlLumio(clientes ? "CLIENTES" : "PRODUTOS"));
  query.ParamSmallInt("EMPRESA", 1);
  query.ParamInteger("COD_ATUALIZACAO", 0);
  query.Abrir();
  uint64_t linhas = 0, soma = 0;
  while (!query.Eof()) {
    for (size_t i = 0; i < leituras.size(); ++i) {
      const int coluna = static_cast<int>(i);
      switch (leituras[i]) {
        case TLeitura::Texto:
          soma += query.TextoVista(coluna).size();
          break;
        case TLeitura::Inteiro:
          soma += static_cast<uint64_t>(query.Inteiro(coluna));
          break;
        case TLeitura::Decimal:
          soma += static_cast<uint64_t>(query.Decimal(coluna));
          break;
        case TLeitura::Data:
          soma += static_cast<uint64_t>(query.DataHora(coluna).Dia);
          break;
      }
    }
    ++linhas;
    query.Proximo();
  }
  std::printf("linhas=%llu soma=%llu\n", static_cast<unsigned long long>(linhas),
              static_cast<unsigned long long>(soma));
  return 0;
}

// The rows straight from the query, on the thread that writes them.
class TBuscaDireta final : public TFonteLinhas {
 public:
  explicit TBuscaDireta(TQuery& AQuery) : FQuery(AQuery) {}
  const TLinha* Proxima() override {
    if (FLida) FQuery.Proximo();
    FLida = true;
    return FQuery.Eof() ? nullptr : &FQuery;
  }

 private:
  TQuery& FQuery;
  bool FLida = false;
};

// The Lumio pass as it ran before its steps overlapped: each batch's rows
// fetched and written, the batch logged where the path logs its batches,
// posted, and its answer awaited before the next row is fetched, all on
// one thread. Kept here only, to show the gain beside the real run. Like
// the real run of a first load it asks the cloud for the mark and writes
// the opening and closing lines; it leaves out the index probe, one lookup
// that reads no row.
void EnviarSequencial(TConexao& AConexao, TEmpresa& AEmpresa, TLog& ALog, const TAcessoNuvem& ANuvem,
                      const TEntidade& AEntidade) {
  const TCaminho& caminho = *AEntidade.Lumio;
  int32_t& marca = AEmpresa.Marca(AEntidade);
  marca = TClienteNuvem(ANuvem, TNuvem::Lumio).MaxCodigoAtualizacao(caminho.Recurso.Consulta, AEmpresa.Id);
  ALog.Info(caminho.TextoAbertura + AEmpresa.Id);
  TQuery query(AConexao);
  AbrirEnvio(query, caminho, AEmpresa.LocalId, marca, ANuvem.Ambiente.Agora());
  const int codAtualizacao = query.Indice("COD_ATUALIZACAO");
  TClienteNuvem cliente(ANuvem, TNuvem::Lumio);
  TBuscaDireta busca(query);
  TLeitorLotes leitor(busca, codAtualizacao, caminho, AEmpresa);
  TJsonEscritor lote;
  while (leitor.Proximo(lote) > 0) {
    if (caminho.RegistrarLotes) ALog.Info(lote.Conteudo());
    cliente.Enviar(caminho.Recurso.Envio, lote);
  }
  marca = leitor.Ultimo();
  ALog.Info(caminho.TextoFechamento + std::to_string(marca));
}

int FilhoSincronizar(TAmbiente& AAmbiente, TFabricaHttp& AHttp, const std::string& AEntidade, bool ASequencial) {
  TConexao conexao(AAmbiente, AAmbiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini"), "Borvan", "sysdba",
                   "quillfern");
  TLog log(AAmbiente);
  const TAcessoNuvem nuvem{AAmbiente, AHttp};
  TEmpresa empresa;
  empresa.Id = "bench-1";
  empresa.LocalId = 1;
  const TEntidade& entidade = EntidadeDaTabela(AEntidade == "clientes" ? "CLIENTES" : "PRODUTOS");
  if (ASequencial) {
    EnviarSequencial(conexao, empresa, log, nuvem, entidade);
  } else {
    TSincronizador(conexao, empresa, log, nuvem).Executar(entidade, TNuvem::Lumio);
  }
  const int32_t marca = empresa.Marca(entidade);
  std::printf("marca=%d consultas=%llu\n", marca,
              static_cast<unsigned long long>(conexao.Estatisticas().Consultas));
  return 0;
}

// ---- parent side ------------------------------------------------------------

struct TMedida {
  double Parede = 0;  // s
  double Cpu = 0;     // s, user + system of the child
  long PicoKiB = 0;   // peak resident set of the child
  double CpuServidor = 0;  // s, of the Firebird server meanwhile
  std::string Saida;
};

// Runs AArgumentos[0] with its output captured (or thrown away) and stdin
// from AEntrada; returns what it cost.
TMedida Medir(const std::vector<std::string>& AArgumentos, const std::string& AEntrada = "",
              bool ADescartarSaida = false) {
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe failed");
  const double servidorAntes = CpuServidorFirebird();
  const auto inicio = Relogio::now();
  const pid_t filho = fork();
  if (filho < 0) throw std::runtime_error("fork failed");
  if (filho == 0) {
    if (!AEntrada.empty()) {
      const int entrada = open(AEntrada.c_str(), O_RDONLY);
      if (entrada >= 0) dup2(entrada, 0);
    }
    if (ADescartarSaida) {
      const int nulo = open("/dev/null", O_WRONLY);
      dup2(nulo, 1);
    } else {
      dup2(tubo[1], 1);
    }
    close(tubo[0]);
    close(tubo[1]);
    std::vector<char*> argv;
    for (const auto& argumento : AArgumentos) argv.push_back(const_cast<char*>(argumento.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(tubo[1]);
  TMedida medida;
  char pedaco[4096];
  for (ssize_t lidos; (lidos = read(tubo[0], pedaco, sizeof pedaco)) > 0;) medida.Saida.append(pedaco, lidos);
  close(tubo[0]);
  int status = 0;
  rusage uso{};
  wait4(filho, &status, 0, &uso);
  medida.Parede = std::chrono::duration<double>(Relogio::now() - inicio).count();
  medida.CpuServidor = CpuServidorFirebird() - servidorAntes;
  medida.Cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
               static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  medida.PicoKiB = uso.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(AArgumentos[0] + " failed (status " + std::to_string(status) + "): " +
                             medida.Saida);
  }
  return medida;
}

std::string SqlLiteral(std::string ASql) {
  for (const auto& [nome, valor] : {std::pair<std::string, std::string>{":EMPRESA", "1"},
                                    {":COD_ATUALIZACAO", "0"}}) {
    for (size_t p; (p = ASql.find(nome)) != std::string::npos;) ASql.replace(p, nome.size(), valor);
  }
  return ASql;
}

struct TOpcoes {
  std::map<long, std::string> Cargas;  // N -> database path
  bool CargaInicial = true;            // off: only the quiet tick of each N
  std::string BancoEmpresas;           // the database of 1 to 200 companies
  std::string BancoTextos;             // customers with 1 MB of notes each
  std::vector<int> Empresas = {1, 2, 5, 10, 20, 50, 100, 200};
  std::string Isql = "/usr/bin/isql-fb";
  std::string Trabalho = "/tmp/borvan-bench";
  int Repeticoes = 1;
  int Tiques = 7;
};

struct TLinhaTabela {
  long N;
  std::string Entidade;
  char Caminho;
  TMedida Medida;
  uint64_t Linhas;
};

uint64_t ValorDe(const std::string& ASaida, const std::string& AChave) {
  const size_t p = ASaida.find(AChave + "=");
  return p == std::string::npos ? 0 : std::stoull(ASaida.substr(p + AChave.size() + 1));
}

void CargaInicial(const TOpcoes& AOpcoes, const std::string& AExecutavel, TNuvensBench& ANuvens) {
  TNuvemLocal& lumio = ANuvens.Lumio;
  std::vector<TLinhaTabela> tabela;
  std::map<std::string, TContagemNuvem> nuvem;  // "N entity path" -> what the stand-in saw
  for (const auto& [n, banco] : AOpcoes.Cargas) {
    const std::string dir = AOpcoes.Trabalho + "/carga-" + std::to_string(n);
    PrepararDiretorio(dir, banco);
    for (const std::string entidade : {"clientes", "produtos"}) {
      const std::string sql = dir + "/" + entidade + ".sql";
      GravarArquivo(sql, "set blob all;\n" +
                             SqlLiteral(SqlLumio(entidade == "clientes" ? "CLIENTES" : "PRODUTOS")) + ";\n");
      // One unmeasured read first, so that no path pays for a cold cache.
      Medir({AExecutavel, "--filho", "a", entidade, dir});
      for (int r = 0; r < AOpcoes.Repeticoes; ++r) {
        uint64_t linhas = 0;
        for (const char caminho : KCaminhos) {
          unlink((dir + "/BorvanService.log").c_str());
          TMedida medida;
          if (caminho == 'd') {
            medida = Medir({AOpcoes.Isql, "-q", "-ch", "UTF8", "-user", "sysdba", "-password", "quillfern",
                            "localhost:" + banco},
                           sql, true);
          } else {
            ResponderSemLer(lumio, "0", "", ComAtraso(caminho) ? KAtrasoNuvem : std::chrono::milliseconds(0));
            lumio.ZerarContagem();
            // f and g are c and e against the late cloud.
            const char filho = caminho == 'f' ? 'c' : caminho == 'g' ? 'e' : caminho;
            medida = Medir({AExecutavel, "--filho", std::string(1, filho), entidade, dir,
                            std::to_string(ANuvens.PortaLumio)});
            if (caminho == 'a') linhas = ValorDe(medida.Saida, "linhas");
            nuvem[std::to_string(n) + " " + entidade + " " + caminho] = lumio.Contagem();
          }
          tabela.push_back({n, entidade, caminho, medida, linhas});
          std::fprintf(stderr, "  N=%ld %s (%c): %.2f s\n", n, entidade.c_str(), caminho, medida.Parede);
        }
      }
      unlink((dir + "/BorvanService.log").c_str());
    }
  }

  std::printf("\nPrimeira carga Lumio (mediana de %d repetição(ões) por caminho)\n", AOpcoes.Repeticoes);
  std::printf("%-9s %-9s %-3s %9s %12s %10s %9s %11s %9s\n", "N", "entidade", "c.", "linhas", "linhas/s",
              "parede s", "CPU s", "CPU serv. s", "pico MiB");
  std::map<std::string, double> mediana;  // "N entity path" -> wall
  std::map<std::string, long> pico;
  for (const auto& [n, banco] : AOpcoes.Cargas) {
    for (const std::string entidade : {"clientes", "produtos"}) {
      uint64_t linhas = 0;
      for (const auto& linha : tabela)
        if (linha.N == n && linha.Entidade == entidade && linha.Caminho == 'a') linhas = linha.Linhas;
      for (const char caminho : KCaminhos) {
        std::vector<TMedida> medidas;
        for (const auto& linha : tabela)
          if (linha.N == n && linha.Entidade == entidade && linha.Caminho == caminho) medidas.push_back(linha.Medida);
        std::sort(medidas.begin(), medidas.end(),
                  [](const TMedida& x, const TMedida& y) { return x.Parede < y.Parede; });
        const TMedida& m = medidas[medidas.size() / 2];
        const std::string chave = std::to_string(n) + " " + entidade + " " + caminho;
        mediana[chave] = m.Parede;
        pico[chave] = m.PicoKiB;
        std::printf("%-9ld %-9s %-3c %9llu %12.0f %10.2f %9.2f %11.2f %9.1f\n", n, entidade.c_str(), caminho,
                    static_cast<unsigned long long>(linhas), static_cast<double>(linhas) / m.Parede, m.Parede,
                    m.Cpu, m.CpuServidor,
                    static_cast<double>(m.PicoKiB) / 1024.0);
      }
    }
  }
  std::printf("\n%-9s %-9s %8s %8s %8s %7s %9s %10s\n", "N", "entidade", "c/a", "c/d", "b/a", "posts",
              "conexões", "MiB post.");
  for (const auto& [n, banco] : AOpcoes.Cargas) {
    for (const std::string entidade : {"clientes", "produtos"}) {
      const std::string k = std::to_string(n) + " " + entidade + " ";
      const TContagemNuvem& contagem = nuvem[k + "c"];
      std::printf("%-9ld %-9s %8.2f %8.2f %8.2f %7llu %9llu %10.1f\n", n, entidade.c_str(),
                  mediana[k + "c"] / mediana[k + "a"], mediana[k + "c"] / mediana[k + "d"],
                  mediana[k + "b"] / mediana[k + "a"], static_cast<unsigned long long>(contagem.Posts),
                  static_cast<unsigned long long>(contagem.Conexoes),
                  static_cast<double>(contagem.BytesRecebidos) / (1024.0 * 1024.0));
    }
  }

  // The run against its limit: the bare fetch (a), or the cloud's own
  // answer time when that is longer.
  std::printf("\nEnvio enquanto a nuvem responde: passada antiga (e, g) e nova (c, f), lado a lado\n");
  std::printf("%-9s %-9s %-8s %-7s %-3s %10s %9s %12s %9s %7s %9s\n", "N", "entidade", "nuvem", "passada", "c.",
              "parede s", "busca s", "respostas s", "limite s", "razão", "pico MiB");
  for (const auto& [n, banco] : AOpcoes.Cargas) {
    for (const std::string entidade : {"clientes", "produtos"}) {
      const std::string k = std::to_string(n) + " " + entidade + " ";
      for (const char caminho : {'e', 'c', 'g', 'f'}) {
        const double respostas = ComAtraso(caminho) ? static_cast<double>(nuvem[k + caminho].Posts) *
                                                          std::chrono::duration<double>(KAtrasoNuvem).count()
                                                    : 0.0;
        const double limite = std::max(mediana[k + "a"], respostas);
        std::printf("%-9ld %-9s %-8s %-7s %-3c %10.2f %9.2f %12.2f %9.2f %7.2f %9.1f\n", n, entidade.c_str(),
                    ComAtraso(caminho) ? "20 ms" : "na hora", caminho == 'e' || caminho == 'g' ? "antiga" : "nova",
                    caminho, mediana[k + caminho], mediana[k + "a"], respostas, limite,
                    mediana[k + caminho] / limite, static_cast<double>(pico[k + caminho]) / 1024.0);
      }
    }
  }
  if (AOpcoes.Cargas.size() > 1) {
    const long menor = AOpcoes.Cargas.begin()->first, maior = AOpcoes.Cargas.rbegin()->first;
    std::printf("\nPico de memória do caminho completo (c), N=%ld menos N=%ld:", maior, menor);
    for (const std::string entidade : {"clientes", "produtos"}) {
      std::printf(" %s %+.1f MiB;", entidade.c_str(),
                  static_cast<double>(pico[std::to_string(maior) + " " + entidade + " c"] -
                                      pico[std::to_string(menor) + " " + entidade + " c"]) /
                      1024.0);
    }
    std::printf("\n");
  }
}

// The Lumio customers' first load of ABanco, whose customers each carry a
// long text (1 MB of notes): batches close on bytes, so the memory of the
// run is one batch's, whatever the table holds.
void TextosLongos(const TOpcoes& AOpcoes, const std::string& AExecutavel) {
  const std::string dir = AOpcoes.Trabalho + "/textos";
  PrepararDiretorio(dir, AOpcoes.BancoTextos);
  const TMedida medida = Medir({AExecutavel, "--filho", "b", "clientes", dir});
  std::printf("\nPrimeira carga Lumio de clientes com 1 MB de observação cada (lotes de até %zu MiB)\n",
              TAMANHO_LOTE_BYTES >> 20);
  std::printf("%12s %10s %9s %9s\n", "marca final", "parede s", "CPU s", "pico MiB");
  std::printf("%12llu %10.2f %9.2f %9.1f\n", static_cast<unsigned long long>(ValorDe(medida.Saida, "marca")),
              medida.Parede, medida.Cpu, static_cast<double>(medida.PicoKiB) / 1024.0);
  std::fflush(stdout);
}

// The machine is shared: its load, said beside the figures.
std::string CargaDaMaquina() {
  double carga[3] = {0, 0, 0};
  if (getloadavg(carga, 3) != 3) return "carga desconhecida";
  char texto[96];
  std::snprintf(texto, sizeof texto, "carga média %.2f %.2f %.2f (1, 5, 15 min)", carga[0], carga[1], carga[2]);
  return texto;
}

[[noreturn]] void Uso();

std::vector<int> ListaEmpresas(const std::string& ATexto) {
  std::vector<int> valores;
  std::stringstream fluxo(ATexto);
  for (std::string item; std::getline(fluxo, item, ',');) valores.push_back(std::stoi(item));
  if (valores.empty() || *std::min_element(valores.begin(), valores.end()) < 1) Uso();
  return valores;
}

[[noreturn]] void Uso() {
  std::fprintf(stderr,
               "uso: bench_borvan [--banco N=CAMINHO]... [--sem-carga] [--empresas-banco CAMINHO]\n"
               "                  [--empresas 1,2,5,...] [--textos-banco CAMINHO] [--tiques T]\n"
               "                  [--repeticoes R] [--isql ISQL] [--trabalho DIR]\n"
               "     bench_borvan --servir\n"
               "     bench_borvan --filho a|b|c|e clientes|produtos DIR [PORTA_LUMIO]\n");
  std::exit(2);
}

int Principal(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--filho") {
    TAmbienteBench ambiente(argv[4]);
    const std::string caminho = argv[2];
    if (caminho == "a") return FilhoBusca(ambiente, argv[3]);
    if (caminho == "b") {
      TNuvemLocal quenda(TNuvem::Quenda), lumio(TNuvem::Lumio);
      for (auto* nuvem : {&quenda, &lumio}) ResponderSemLer(*nuvem, "0", "");
      TFabricaHttpMemoria memoria(quenda, lumio);
      return FilhoSincronizar(ambiente, memoria, argv[3], false);
    }
    if (caminho != "c" && caminho != "e") Uso();
    // Without a port, by hand: whatever serves the development URL.
    const auto curl = CriarFabricaHttp();
    if (argc == 5) return FilhoSincronizar(ambiente, *curl, argv[3], caminho == "e");
    TFabricaHttpDesvio desvio(*curl);
    desvio.Desviar(TNuvem::Lumio, UrlBase(std::stoi(argv[5])));
    return FilhoSincronizar(ambiente, desvio, argv[3], caminho == "e");
  }
  if (argc == 2 && std::string(argv[1]) == "--servir") {
    // Only the stand-in clouds, until stdin closes: for profiling one path
    // by hand (valgrind bench_borvan --filho c clientes DIR PORTA_LUMIO).
    TNuvensBench nuvens;
    std::printf("servindo Quenda em 127.0.0.1:%d e Lumio em 127.0.0.1:%d; feche a entrada para parar\n",
                nuvens.PortaQuenda, nuvens.PortaLumio);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  TOpcoes opcoes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sem-carga") {
      opcoes.CargaInicial = false;
      continue;
    }
    if (i + 1 >= argc) Uso();
    const std::string valor = argv[++i];
    if (arg == "--banco") {
      const size_t igual = valor.find('=');
      if (igual == std::string::npos) Uso();
      opcoes.Cargas[std::stol(valor.substr(0, igual))] = valor.substr(igual + 1);
    } else if (arg == "--empresas-banco") {
      opcoes.BancoEmpresas = valor;
    } else if (arg == "--textos-banco") {
      opcoes.BancoTextos = valor;
    } else if (arg == "--empresas") {
      opcoes.Empresas = ListaEmpresas(valor);
    } else if (arg == "--isql") {
      opcoes.Isql = valor;
    } else if (arg == "--repeticoes") {
      opcoes.Repeticoes = std::max(1, std::stoi(valor));
    } else if (arg == "--tiques") {
      opcoes.Tiques = std::max(1, std::stoi(valor));
    } else if (arg == "--trabalho") {
      opcoes.Trabalho = valor;
    } else {
      Uso();
    }
  }
  if (opcoes.Cargas.empty() && opcoes.BancoEmpresas.empty() && opcoes.BancoTextos.empty()) Uso();
  mkdir(opcoes.Trabalho.c_str(), 0755);
  char exe[4096];
  const ssize_t tamanho = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (tamanho <= 0) throw std::runtime_error("cannot resolve /proc/self/exe");
  const std::string executavel(exe, static_cast<size_t>(tamanho));

  long nucleos = sysconf(_SC_NPROCESSORS_ONLN);
  long memoria = sysconf(_SC_PHYS_PAGES) / 1024 * sysconf(_SC_PAGESIZE) / 1024;
  std::printf("Máquina: %ld núcleos, %ld MiB de memória; %s\n", nucleos, memoria, CargaDaMaquina().c_str());
  std::fflush(stdout);

  if (opcoes.CargaInicial && !opcoes.Cargas.empty()) {
    TNuvensBench nuvens;
    CargaInicial(opcoes, executavel, nuvens);
  }
  const TOpcoesTique tique{opcoes.Isql, opcoes.Trabalho, opcoes.Tiques};
  if (!opcoes.Cargas.empty()) TiqueQuietoPorN(tique, opcoes.Cargas);
  if (!opcoes.BancoEmpresas.empty()) {
    TiqueQuietoPorEmpresas(tique, opcoes.BancoEmpresas, opcoes.Empresas);
    SituacaoPorEmpresas(tique, opcoes.BancoEmpresas, opcoes.Empresas);
  }
  if (!opcoes.BancoTextos.empty()) TextosLongos(opcoes, executavel);
  std::printf("\nNo fim: %s\n", CargaDaMaquina().c_str());
  return 0;
}

}  // namespace
}  // namespace borvan::bench

int main(int argc, char** argv) {
  try {
    return borvan::bench::Principal(argc, argv);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "bench_borvan: %s\n", erro.what());
    return 1;
  }
}
