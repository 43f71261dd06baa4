// Faults around the running executable: the cloud down, refusing at random
// or cutting answers, the Firebird server stopped mid-cycle, the service
// killed mid-load, the log unwritable, and a back-office transaction that
// commits late. Each scenario checks what the clouds ended up holding
// against the database: every row's latest version there, none under
// another company's id, and the process still running.
//
// BORVAN_FALHAS_LONGO=1 (scripts/soak.sh) stretches the cycle counts.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db/conexao.h"
#include "db/consulta.h"
#include "e2e/executavel.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"

namespace borvan::teste {
namespace {

using namespace std::chrono_literals;
using TJson = nlohmann::json;

bool Longo() {
  const char* texto = std::getenv("BORVAN_FALHAS_LONGO");
  return texto != nullptr && std::string(texto) == "1";
}

// A Firebird server of the test's own on 127.0.0.1:3051, started the way
// scripts/setup-env.sh starts the shared one (fbguard -daemon -forever as
// user firebird) from a private root, so stopping it disturbs no one else.
// Its firebird.conf binds it to 127.0.0.1, whatever "localhost" resolves
// to on the machine. The service reaches it as "127.0.0.1", a host its
// check accepts, through FIREBIRD=Raiz(), whose firebird.conf names the
// port. Stopped at destruction; one left by a test process that was
// killed is stopped before a new one starts.
class TServidorFirebird {
 public:
  static constexpr const char* KEndereco = "127.0.0.1";
  static constexpr int KPorta = 3051;

  static bool Possivel() {
    return geteuid() == 0 && std::filesystem::exists("/usr/sbin/fbguard") &&
           std::filesystem::exists(KOrigem + std::string("/plugins")) &&
           std::system("id firebird >/dev/null 2>&1") == 0;
  }

  TServidorFirebird() : FTrava("/tmp/borvan-firebird-teste-3051.lock") {
    Parar();
    if (PortaResponde(KEndereco, KPorta))
      throw std::runtime_error(std::string("something else answers on ") + KEndereco + ":" +
                               std::to_string(KPorta));
    FRaiz = FDiretorio.Arquivo("raiz");
    std::filesystem::create_directories(FRaiz);
    std::filesystem::create_directories(FDiretorio.Arquivo("trava"));
    for (const char* item : {"UDF", "firebird.msg", "intl", "lib", "plugins", "plugins.conf", "fbtrace.conf"})
      std::filesystem::create_symlink(KOrigem + std::string("/") + item, FRaiz + "/" + item);
    std::filesystem::copy_file("/var/lib/firebird/3.0/system/security3.fdb", FDiretorio.Arquivo("security3.fdb"));
    GravarArquivo(FRaiz + "/firebird.conf", "RemoteServicePort = " + std::to_string(KPorta) +
                                                "\nRemoteBindAddress = " + KEndereco + "\nSecurityDatabase = " +
                                                FDiretorio.Arquivo("security3.fdb") + "\n");
    GravarArquivo(FRaiz + "/databases.conf", "security.db = " + FDiretorio.Arquivo("security3.fdb") + "\n");
    if (std::system(("chown -R firebird:firebird " + FDiretorio.Caminho()).c_str()) != 0)
      throw std::runtime_error("cannot give " + FDiretorio.Caminho() + " to the firebird user");
    try {
      Iniciar();
    } catch (...) {
      Parar();
      throw;
    }
  }
  ~TServidorFirebird() { Parar(); }
  TServidorFirebird(const TServidorFirebird&) = delete;
  TServidorFirebird& operator=(const TServidorFirebird&) = delete;

  void Iniciar() {
    std::string comando = "su -s /bin/sh firebird -c 'FIREBIRD=" + FRaiz + " FIREBIRD_LOCK=" +
                          FDiretorio.Arquivo("trava") + " /usr/sbin/fbguard -daemon -forever -pidfile " +
                          KArquivoPid + "'";
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("cannot start: " + comando);
    if (!Aguardar([] { return PortaResponde(KEndereco, KPorta); }, 20s, 50ms))
      throw std::runtime_error(std::string("the private Firebird server does not answer on ") + KEndereco + ":" +
                               std::to_string(KPorta));
  }
  // Both processes killed outright, the guardian first so that it does
  // not start the server again.
  void Parar() {
    const pid_t servidor = static_cast<pid_t>(std::atol(LerArquivoSeHouver(KArquivoPid).c_str()));
    if (servidor > 1 && DesteTeste(servidor)) {
      const std::string estado = LerArquivoSeHouver("/proc/" + std::to_string(servidor) + "/stat");
      pid_t guarda = 0;
      if (auto fim = estado.rfind(')'); fim != std::string::npos)
        std::sscanf(estado.c_str() + fim + 1, " %*c %d", &guarda);
      if (guarda > 1 && DesteTeste(guarda)) ::kill(guarda, SIGKILL);
      ::kill(servidor, SIGKILL);
      Aguardar([] { return !PortaResponde(KEndereco, KPorta); }, 10s, 50ms);
    }
    std::filesystem::remove(KArquivoPid);
  }

  const std::string& Raiz() const { return FRaiz; }
  // The server as the test's own client reaches it.
  std::string Servidor() const { return KEndereco + std::string("/") + std::to_string(KPorta); }

 private:
  static constexpr const char* KOrigem = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
  // Beside the lock, not in the temporary directory, so that the next
  // test finds the server of one whose process was killed.
  static constexpr const char* KArquivoPid = "/tmp/borvan-firebird-teste-3051.pid";

  static std::string LerArquivoSeHouver(const std::string& ACaminho) {
    return std::filesystem::exists(ACaminho) ? LerArquivo(ACaminho) : std::string();
  }
  // A process started by this class: it carries the private lock directory
  // in its environment, which no other Firebird process has.
  static bool DesteTeste(pid_t APid) {
    const std::string ambiente = LerArquivoSeHouver("/proc/" + std::to_string(APid) + "/environ");
    size_t inicio = 0;
    for (size_t fim; (fim = ambiente.find('\0', inicio)) != std::string::npos; inicio = fim + 1) {
      const std::string variavel = ambiente.substr(inicio, fim - inicio);
      if (variavel.starts_with("FIREBIRD_LOCK=/tmp/borvan-teste-") && variavel.ends_with("/trava")) return true;
    }
    return false;
  }

  TTravaArquivo FTrava;
  TDiretorioTemporario FDiretorio;
  std::string FRaiz;
};

// --- what the clouds hold ----------------------------------------------------

struct TVersao {
  int64_t FCodigo = 0;
  std::string FNome;
};

// Per (cloud, resource, company id, key): the newest version accepted
// (status 200), from the JSON Lines record. A body that arrived whole is
// accepted even when its answer was cut or held.
struct TCaptura {
  std::map<std::tuple<std::string, std::string, std::string, int64_t>, TVersao> FUltimas;
  int64_t FObjetosAceitos = 0;
  int64_t FPostsRecusados = 0;
  std::vector<std::string> FMalEnderecados;  // an object whose name tells another company
  // Bytes of the record taken in: a poll reads only what came since, as
  // parsing the whole record at every poll costs seconds under sanitizers.
  std::streamoff FLido = 0;

  // Takes in the whole lines appended to AJsonl since the last call.
  void Atualizar(const std::string& AJsonl) {
    std::ifstream arquivo(AJsonl, std::ios::binary);
    if (!arquivo) return;
    arquivo.seekg(FLido);
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    size_t inicio = 0;
    for (size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
      Linha(texto.substr(inicio, fim - inicio));
    FLido += static_cast<std::streamoff>(inicio);
  }

 private:
  void Linha(const std::string& ATexto) {
    auto linha = TJson::parse(ATexto, nullptr, false);
    if (linha.is_discarded() || !linha.contains("corpo") || !linha["corpo"].is_array()) return;
    if (linha["status"] != 200) {
      ++FPostsRecusados;
      return;
    }
    const std::string nuvem = linha["nuvem"], recurso = linha["recurso"];
    const char* chave = recurso == "clientes" ? "clienteId" : recurso == "produtos" ? "produtoId" : nullptr;
    const char* campoNome = recurso == "clientes" ? "nome" : "descricao";
    if (!chave) return;
    for (const auto& objeto : linha["corpo"]) {
      ++FObjetosAceitos;
      const std::string empresa = objeto["empresaId"];
      const std::string nome = objeto[campoNome];
      if (nome.size() < 2) continue;
      // Names are "E<company> ...", ids "q-<company>"/"l-<company>".
      if (nome.substr(1, nome.find(' ') - 1) != empresa.substr(2))
        FMalEnderecados.push_back(nuvem + " " + empresa + ": " + nome);
      auto& versao = FUltimas[{nuvem, recurso, empresa, objeto[chave].get<int64_t>()}];
      const int64_t codigo = objeto["codAtualizacao"];
      if (codigo >= versao.FCodigo) versao = {codigo, nome};
    }
  }
};

struct TLinhaBanco {
  int FEmpresa;
  int64_t FChave;
  int64_t FCodigo;
  std::string FNome;
};

std::vector<TLinhaBanco> LinhasBanco(TConexao& AConexao, const std::string& ATabela) {
  const bool clientes = ATabela == "CLIENTES";
  TQuery query(AConexao);
  query.SetSql(std::string("select EMPRESA, ") + (clientes ? "CLI_CODIGO" : "PRO_CODIGO") +
               " as CHAVE, COD_ATUALIZACAO, " + (clientes ? "CLI_NOME" : "PRO_DESCRICAO") + " as NOME from " +
               ATabela);
  query.Abrir();
  const int empresa = query.Indice("EMPRESA"), chave = query.Indice("CHAVE"),
            codigo = query.Indice("COD_ATUALIZACAO"), nome = query.Indice("NOME");
  std::vector<TLinhaBanco> linhas;
  for (; !query.Eof(); query.Proximo())
    linhas.push_back({query.Inteiro(empresa), query.Inteiro(chave), query.Inteiro(codigo), query.Texto(nome)});
  return linhas;
}

struct TComparacao {
  int64_t FLinhas = 0;   // rows × clouds compared
  int64_t FPerdidas = 0;  // missing, or not at their latest version
  std::vector<std::string> FExemplos;
};

// Every row of ATabelas, read through the definition AIni, for every
// company enrolled in both clouds (q-<n>, l-<n>), must stand in each cloud
// at its latest version.
TComparacao Comparar(const std::string& AIni, const TCaptura& ACaptura,
                     const std::vector<std::string>& ATabelas = {"CLIENTES", "PRODUTOS"}) {
  TConexao conexao(TAmbienteTeste::Real(), AIni, "Borvan", "sysdba", "quillfern");
  TComparacao comparacao;
  for (const auto& tabela : ATabelas) {
    const std::string recurso = tabela == "CLIENTES" ? "clientes" : "produtos";
    for (const auto& linha : LinhasBanco(conexao, tabela)) {
      for (const auto& [nuvem, prefixo] : {std::pair{"Quenda", "q-"}, std::pair{"Lumio", "l-"}}) {
        ++comparacao.FLinhas;
        auto encontrada =
            ACaptura.FUltimas.find({nuvem, recurso, prefixo + std::to_string(linha.FEmpresa), linha.FChave});
        if (encontrada != ACaptura.FUltimas.end() && encontrada->second.FCodigo == linha.FCodigo &&
            encontrada->second.FNome == linha.FNome)
          continue;
        ++comparacao.FPerdidas;
        if (comparacao.FExemplos.size() < 10)
          comparacao.FExemplos.push_back(std::string(nuvem) + " " + tabela + " " + std::to_string(linha.FEmpresa) +
                                         "/" + std::to_string(linha.FChave) + " cod " +
                                         std::to_string(linha.FCodigo) +
                                         (encontrada == ACaptura.FUltimas.end()
                                              ? " missing"
                                              : " has cod " + std::to_string(encontrada->second.FCodigo)));
      }
    }
  }
  return comparacao;
}

std::string Juntar(const std::vector<std::string>& ATextos) {
  std::string texto;
  for (const auto& item : ATextos) texto += item + "\n";
  return texto;
}

// --- the service -------------------------------------------------------------

// The first line of every Lumio pass, so one per cycle that gets that far.
const std::string KMarcaCiclo = "INFO: NotificarServidorCloudLumio";

// Runs its action once: when told to, or at the latest on scope exit, so
// that an impediment a test put in place never outlives the test.
class TDesfazer {
 public:
  explicit TDesfazer(std::function<void()> AAcao) : FAcao(std::move(AAcao)) {}
  ~TDesfazer() { Agora(); }
  TDesfazer(const TDesfazer&) = delete;
  TDesfazer& operator=(const TDesfazer&) = delete;
  void Agora() {
    if (!FAcao) return;
    auto acao = std::move(FAcao);
    FAcao = nullptr;
    acao();
  }

 private:
  std::function<void()> FAcao;
};

class FalhasDoServico : public TTesteExecutavel {
 protected:
  void CarregarEsquema(const TBancoTeste& ABanco) { CarregarEsquemaExemplo(ABanco.TextoConexao(), FDiretorio); }
  // Companies 1..AQuantas, enrolled in both clouds.
  void Inscrever(TBancoTeste& ABanco, int AQuantas) {
    for (int empresa = 1; empresa <= AQuantas; ++empresa) {
      const std::string n = std::to_string(empresa);
      ABanco.Executar("insert into QUENDA (EMPRESA, GRUPO_ID, EMPRESA_ID) values (" + n + ", 'grupo', 'q-" + n + "')");
      ABanco.Executar("insert into LUMIO (EMPRESA, EMPRESA_ID) values (" + n + ", 'l-" + n + "')");
    }
  }
  // The service's ConnectionDefs.ini names the server as AServidorServico;
  // the test reads the database through its own definition, with the
  // server as the test reaches it.
  void GravarDefinicoes(const TBancoTeste& ABanco, const std::string& AServidorServico = "localhost") {
    ABanco.GravarDefinicao(FDiretorio.Arquivo("ConnectionDefs.ini"), AServidorServico);
    ABanco.GravarDefinicao(IniLeitura(), ABanco.Servidor());
  }
  std::string IniLeitura() const { return FDiretorio.Arquivo("leitura.ini"); }

  int Contar(const std::string& APrefixo) const {
    auto linhas = LinhasLog();
    return static_cast<int>(std::count_if(linhas.begin(), linhas.end(),
                                          [&](const std::string& L) { return L.rfind(APrefixo, 0) == 0; }));
  }
  int Ciclos() const { return Contar(KMarcaCiclo); }
  std::vector<std::string> Erros() const {
    std::vector<std::string> erros;
    for (const auto& linha : LinhasLog())
      if (linha.rfind("ERROR: ", 0) == 0) erros.push_back(linha);
    return erros;
  }
  // The Lumio pass of cycle ATotal has begun.
  bool AguardarCiclos(int ATotal, TProcessoFilho& AServico, std::chrono::seconds ATempo = 40s) {
    return Aguardar([&] { return Ciclos() >= ATotal; }, AServico, ATempo) && AServico.Rodando();
  }
  // ERROR lines per stretch of the log: before the first Lumio pass, then
  // from each Lumio pass's first line to the next one's, as digits. A
  // stretch holds that Lumio pass and the next cycle's Quenda pass, so
  // "2" is both passes failing once each.
  std::string ErrosPorCiclo() const {
    std::string digitos = "0";
    for (const auto& linha : LinhasLog()) {
      if (linha == KMarcaCiclo) digitos += '0';
      else if (linha.rfind("ERROR: ", 0) == 0 && digitos.back() < '9') ++digitos.back();
    }
    return digitos;
  }
  // From log line ADesde on: "E" per ERROR line, "M" per Lumio pass.
  std::string ErrosEPassosLumio(size_t ADesde) const {
    const auto linhas = LinhasLog();
    std::string sequencia;
    for (size_t i = ADesde; i < linhas.size(); ++i) {
      if (linhas[i] == KMarcaCiclo) sequencia += 'M';
      else if (linhas[i].rfind("ERROR: ", 0) == 0) sequencia += 'E';
    }
    return sequencia;
  }
  // What the test's one local cloud has accepted so far.
  const TCaptura& Captura(const TNuvemLocalFilho& ANuvem) {
    FCaptura.Atualizar(ANuvem.ArquivoJsonl());
    return FCaptura;
  }
  // Polls until every row stands in both clouds, or ATempo runs out.
  TComparacao AguardarConvergencia(const TNuvemLocalFilho& ANuvem, std::chrono::seconds ATempo,
                                   const std::vector<std::string>& ATabelas = {"CLIENTES", "PRODUTOS"},
                                   std::chrono::milliseconds APasso = 250ms) {
    TComparacao comparacao;
    Aguardar(
        [&] {
          comparacao = Comparar(IniLeitura(), Captura(ANuvem), ATabelas);
          return comparacao.FPerdidas == 0;
        },
        ATempo, APasso);
    return comparacao;
  }
  void EncerrarLimpo(TProcessoFilho& AServico) {
    ASSERT_TRUE(AServico.Rodando()) << Diagnostico();
    AServico.Sinalizar(SIGTERM);
    auto status = AServico.AguardarFim(90s);
    EXPECT_TRUE(SaiuCom(status, 0)) << Diagnostico();
    VerificarSemRelatoDeSanitizador();
  }
  std::string Diagnostico() const {
    auto linhas = LinhasLog();
    if (linhas.size() > 120) linhas.erase(linhas.begin(), linhas.end() - 120);
    return "\n--- BorvanService.log (end)\n" + Juntar(linhas) + "--- stderr\n" +
           LerArquivo(FDiretorio.Arquivo("servico.err"));
  }
  static void Figuras(const std::string& ATexto) { std::cout << "[figuras] " << ATexto << std::endl; }

 private:
  TCaptura FCaptura;
};

// ABanco: a TBancoTeste or a TSessaoBanco of its own.
template <class TBanco>
void InserirCliente(TBanco& ABanco, int AEmpresa, int ACodigo, int AVersao) {
  ABanco.Executar("update or insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, INATIVO) values (" +
                  std::to_string(AEmpresa) + ", " + std::to_string(ACodigo) + ", 'E" + std::to_string(AEmpresa) +
                  " C" + std::to_string(ACodigo) + " v" + std::to_string(AVersao) +
                  "', 'N') matching (EMPRESA, CLI_CODIGO)");
}
template <class TBanco>
void InserirProduto(TBanco& ABanco, int AEmpresa, int ACodigo, int AVersao) {
  ABanco.Executar("update or insert into PRODUTOS (EMPRESA, PRO_CODIGO, PRO_DESCRICAO, INATIVO) values (" +
                  std::to_string(AEmpresa) + ", " + std::to_string(ACodigo) + ", 'E" + std::to_string(AEmpresa) +
                  " P" + std::to_string(ACodigo) + " v" + std::to_string(AVersao) +
                  "', 'N') matching (EMPRESA, PRO_CODIGO)");
}

// Customers and products 1..5 of companies 1 and 2, at their first version.
void InserirPrimeirasVersoes(TBancoTeste& ABanco) {
  for (int empresa : {1, 2})
    for (int codigo = 1; codigo <= 5; ++codigo) {
      InserirCliente(ABanco, empresa, codigo, 1);
      InserirProduto(ABanco, empresa, codigo, 1);
    }
}

TEST_F(FalhasDoServico, NuvemForaDoArVariosCiclosRecebeAUltimaVersaoDeCadaLinhaQuandoVolta) {
  TBancoTeste banco;
  CarregarEsquema(banco);
  Inscrever(banco, 2);
  InserirPrimeirasVersoes(banco);
  GravarDefinicoes(banco);
  TNuvemLocalFilho nuvem(FDiretorio);
  auto servico = IniciarServico();
  ASSERT_EQ(AguardarConvergencia(nuvem, 20s).FPerdidas, 0) << Diagnostico();

  // Down: every request is refused at the socket. The rows keep changing,
  // each round of changes followed by two whole cycles without the cloud.
  nuvem.Derrubar();
  const int rodadas = Longo() ? 8 : 2;
  int versao = 2, escritas = 20;
  for (int rodada = 0; rodada < rodadas; ++rodada, ++versao) {
    for (int empresa : {1, 2}) {
      InserirCliente(banco, empresa, 1, versao);        // changed again
      InserirCliente(banco, empresa, 10 + rodada, 1);   // new
      InserirProduto(banco, empresa, rodada % 5 + 1, versao);
      escritas += 3;
    }
    ASSERT_TRUE(AguardarCiclos(Ciclos() + 2, *servico)) << Diagnostico();
  }
  nuvem.Subir();

  // Back: everything arrives at its latest version, and the cycles after
  // that fail no more.
  const auto comparacao = AguardarConvergencia(nuvem, 30s);
  EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
  ASSERT_TRUE(AguardarCiclos(Ciclos() + 2, *servico)) << Diagnostico();
  const TCaptura& captura = Captura(nuvem);
  EXPECT_TRUE(captura.FMalEnderecados.empty()) << Juntar(captura.FMalEnderecados);
  // Each ERROR is the transport failure, and there is one per pass while
  // the cloud is down (every pass has a request to make: the entities
  // without rows ask for their mark each time): no error before, "2" per
  // stretch while down, "1" where the cloud went or came back between the
  // two passes of a stretch, none once back.
  const auto erros = Erros();
  for (const auto& erro : erros) EXPECT_EQ(erro.rfind("ERROR: REST request failed: ", 0), 0u) << erro;
  const std::string porCiclo = ErrosPorCiclo();
  EXPECT_TRUE(std::regex_match(porCiclo, std::regex("0+1?2{" + std::to_string(rodadas) + ",}1?0{2,}")))
      << porCiclo << Diagnostico();
  const int ciclos = Ciclos();
  EncerrarLimpo(*servico);
  Figuras("nuvem fora do ar: " + std::to_string(ciclos) + " ciclos, " +
          std::to_string(std::count(porCiclo.begin(), porCiclo.end(), '2')) + " com a nuvem fora, " +
          std::to_string(escritas) + " escritas, " + std::to_string(comparacao.FLinhas) +
          " linhas×nuvens conferidas, " + std::to_string(erros.size()) + " linhas ERROR, perdidas " +
          std::to_string(comparacao.FPerdidas));
}

TEST_F(FalhasDoServico, RecusasAleatoriasComEscritorContinuoNadaSePerdeNemTrocaDeEmpresa) {
  TBancoTeste banco;
  CarregarEsquema(banco);
  Inscrever(banco, 3);
  std::map<std::pair<int, int>, int> clientes, produtos;  // (company, key) -> version
  for (int empresa = 1; empresa <= 3; ++empresa)
    for (int codigo = 1; codigo <= 10; ++codigo) {
      InserirCliente(banco, empresa, codigo, clientes[{empresa, codigo}] = 1);
      InserirProduto(banco, empresa, codigo, produtos[{empresa, codigo}] = 1);
    }
  GravarDefinicoes(banco);
  // About a fifth of the posts refused with a 4xx or 5xx; besides, one
  // answer cut after the cloud took the batch, and one held.
  TNuvemLocalFilho nuvem(FDiretorio, {"--falhas-aleatorias", "0.2", "--semente", "20240611", "--cortar",
                                      "quenda:clientes=3", "--reter", "lumio:produtos=1:2"});
  auto servico = IniciarServico();

  // The writer inserts and updates, as the back office does, on an
  // attachment of its own, while the service runs its cycles.
  const int escritasMinimas = Longo() ? 3000 : 200, ciclosMinimos = Longo() ? 100 : 10;
  std::atomic<int> escritas{0};
  std::atomic<bool> escritorParou{false};
  std::string erroEscritor;  // read after the join
  std::jthread escrevendo([&](std::stop_token AParar) {
    std::mt19937 sorteio(7);
    try {
      auto sessao = banco.Conectar();
      while (!AParar.stop_requested()) {
        const int empresa = static_cast<int>(sorteio() % 3) + 1;
        const bool cliente = sorteio() % 2 == 0;
        auto& versoes = cliente ? clientes : produtos;
        const int codigo = static_cast<int>(sorteio() % (10 + escritas / 6)) + 1;
        const int versao = ++versoes[{empresa, codigo}];
        if (cliente)
          InserirCliente(*sessao, empresa, codigo, versao);
        else
          InserirProduto(*sessao, empresa, codigo, versao);
        ++escritas;
        std::this_thread::sleep_for(20ms);
      }
    } catch (const std::exception& erro) {
      erroEscritor = erro.what();
    }
    escritorParou = true;
  });
  const bool bastante =
      Aguardar([&] { return escritorParou || (escritas >= escritasMinimas && Ciclos() >= ciclosMinimos); },
               *servico, std::chrono::seconds(Longo() ? 600 : 90));
  escrevendo.request_stop();
  escrevendo.join();
  ASSERT_EQ(erroEscritor, "");
  ASSERT_TRUE(bastante && servico->Rodando()) << escritas << " writes, " << Ciclos() << " cycles" << Diagnostico();

  // The random refusals go on; the service gets there by itself.
  const auto comparacao = AguardarConvergencia(nuvem, std::chrono::seconds(Longo() ? 240 : 60));
  const TCaptura& captura = Captura(nuvem);
  EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
  EXPECT_TRUE(captura.FMalEnderecados.empty()) << Juntar(captura.FMalEnderecados);
  EXPECT_GT(captura.FPostsRecusados, 0);
  EXPECT_FALSE(Erros().empty());
  EXPECT_NE(nuvem.Pedidos().find("(cortada)"), std::string::npos);
  EXPECT_NE(nuvem.Pedidos().find("(retida 1 s)"), std::string::npos);
  const int ciclos = Ciclos();
  const auto erros = Erros().size();
  EncerrarLimpo(*servico);
  Figuras("recusas aleatórias: " + std::to_string(ciclos) + " ciclos, " + std::to_string(escritas) +
          " escritas do escritor, " + std::to_string(captura.FPostsRecusados) + " posts recusados, " +
          std::to_string(erros) + " linhas ERROR, " + std::to_string(captura.FObjetosAceitos) +
          " objetos recebidos, " + std::to_string(comparacao.FLinhas) + " linhas×nuvens conferidas, perdidas " +
          std::to_string(comparacao.FPerdidas));
}

TEST_F(FalhasDoServico, ServidorFirebirdParadoNoMeioDoCicloOServicoSobreviveERetoma) {
  if (!TServidorFirebird::Possivel()) GTEST_SKIP() << "needs root, fbguard and the firebird user";
  TServidorFirebird servidor;
  TBancoTeste banco(servidor.Servidor());
  CarregarEsquema(banco);
  Inscrever(banco, 2);
  InserirPrimeirasVersoes(banco);
  GravarDefinicoes(banco, TServidorFirebird::KEndereco);
  TNuvemLocalFilho nuvem(FDiretorio);
  auto servico = IniciarServico({"FIREBIRD=" + servidor.Raiz()});
  ASSERT_EQ(AguardarConvergencia(nuvem, 20s).FPerdidas, 0) << Diagnostico();

  // The next post of products, the first step of a Quenda pass, is held;
  // the server dies meanwhile, so the cycle's next query meets a dead
  // connection.
  nuvem.Controlar(8090, "reter?recurso=produtos&segundos=3&n=1");
  for (int empresa : {1, 2}) {
    InserirProduto(banco, empresa, 1, 2);
    InserirCliente(banco, empresa, 1, 2);
  }
  ASSERT_TRUE(Aguardar([&] { return nuvem.Pedidos().find("(retida 3 s)") != std::string::npos; }, *servico, 20s))
      << Diagnostico();
  const size_t linhasAntes = LinhasLog().size();
  const size_t errosAntes = Erros().size();
  servidor.Parar();
  // Down for the rest of that cycle and two more: one ERROR line per pass
  // of that cycle, then one per cycle from the host check.
  ASSERT_TRUE(Aguardar([&] { return Erros().size() >= errosAntes + 4; }, *servico, 30s)) << Diagnostico();
  ASSERT_TRUE(servico->Rodando()) << Diagnostico();
  // The held cycle went on against the dead server: its Quenda pass
  // failed, then its Lumio pass began and failed too.
  EXPECT_EQ(ErrosEPassosLumio(linhasAntes).substr(0, 3), "EME") << Diagnostico();
  servidor.Iniciar();
  // The test's own attachment died with the server: a new one writes.
  {
    auto escritor = banco.Conectar();
    for (int empresa : {1, 2}) InserirCliente(*escritor, empresa, 9, 1);
  }
  const auto comparacao = AguardarConvergencia(nuvem, 30s);
  EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
  const TCaptura& captura = Captura(nuvem);
  EXPECT_TRUE(captura.FMalEnderecados.empty()) << Juntar(captura.FMalEnderecados);
  const auto erros = Erros();
  for (size_t i = errosAntes; i < erros.size(); ++i) EXPECT_EQ(erros[i].find("REST"), std::string::npos) << erros[i];
  const int ciclos = Ciclos();
  EncerrarLimpo(*servico);
  Figuras("Firebird parado: " + std::to_string(ciclos) + " ciclos com Lumio, " + std::to_string(erros.size()) +
          " linhas ERROR, " + std::to_string(comparacao.FLinhas) + " linhas×nuvens conferidas, perdidas " +
          std::to_string(comparacao.FPerdidas));
}

TEST_F(FalhasDoServico, MortoComSigkillNaCargaInicialReaprendeAsMarcasENadaPerde) {
  TBancoTeste banco;
  CarregarEsquema(banco);
  Inscrever(banco, 1);
  const int linhas = Longo() ? 100000 : 5000;
  const int lotes = linhas / 500;
  banco.Executar("execute block as declare i integer = 1; begin while (i <= " + std::to_string(linhas) +
                 ") do begin insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, INATIVO) values (1, :i, "
                 "'E1 C' || :i || ' v1', 'N'); i = i + 1; end end");
  GravarDefinicoes(banco);
  // The cloud keeps a batch from the middle of the Quenda load but holds
  // its answer: the service is killed while it waits, with the next batch
  // already read, so the cloud has more than the service knows it has,
  // and the service more than the cloud.
  const int morteNoLote = lotes * 2 / 5;
  TNuvemLocalFilho nuvem(FDiretorio, {"--reter", "quenda:clientes=5:" + std::to_string(morteNoLote)});
  auto servico = IniciarServico();
  ASSERT_TRUE(Aguardar([&] { return nuvem.Pedidos().find("(retida 5 s)") != std::string::npos; }, *servico, 60s))
      << Diagnostico();
  // A second into the hold: the next batch, read and written while the
  // answer waits (as the synchronizer's tests show), takes milliseconds.
  std::this_thread::sleep_for(1s);
  servico->Sinalizar(SIGKILL);
  ASSERT_TRUE(servico->AguardarFim(10s)) << "SIGKILL did not end it";
  const std::string lote = R"({"nuvem":"Quenda","recurso":"clientes")";
  const std::string jsonl = LerArquivo(nuvem.ArquivoJsonl());
  size_t lotesAntes = 0;
  for (size_t p = jsonl.find(lote); p != std::string::npos; p = jsonl.find(lote, p + 1)) ++lotesAntes;
  ASSERT_EQ(lotesAntes, static_cast<size_t>(morteNoLote)) << "the kill came after the held answer";

  // Started again: it asks each cloud for its marks and goes on from there.
  servico = IniciarServico();
  auto comparacao = AguardarConvergencia(nuvem, 120s, {"CLIENTES"}, 1s);
  EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
  const TCaptura& captura = Captura(nuvem);
  EXPECT_TRUE(captura.FMalEnderecados.empty());
  const std::string pedidos = nuvem.Pedidos();
  // The second start asked for the mark and got what the first one sent,
  // the held batch included.
  const auto pergunta = pedidos.rfind("Quenda GET clientes/maxCodAtualizacao empresa=q-1 -> ");
  ASSERT_NE(pergunta, std::string::npos);
  EXPECT_NE(pedidos.compare(pergunta, pedidos.find('\n', pergunta) - pergunta,
                            "Quenda GET clientes/maxCodAtualizacao empresa=q-1 -> 0"),
            0);
  EXPECT_TRUE(Erros().empty()) << Diagnostico();
  EncerrarLimpo(*servico);
  Figuras("SIGKILL na carga: " + std::to_string(linhas) + " linhas, morto à espera da resposta do lote Quenda " +
          std::to_string(morteNoLote) + " de " + std::to_string(lotes) + ", " +
          std::to_string(captura.FObjetosAceitos) + " objetos recebidos (" +
          std::to_string(captura.FObjetosAceitos - 2 * linhas) + " repetidos), perdidas " +
          std::to_string(comparacao.FPerdidas));
}

// Receives what the service sends to syslog, when the service can be run
// in a mount namespace of its own whose /dev/log is this socket.
class TSyslogPrivado {
 public:
  static bool Possivel() {
    return geteuid() == 0 && std::system("unshare -m --propagation private true 2>/dev/null") == 0;
  }
  explicit TSyslogPrivado(const TDiretorioTemporario& ADiretorio) : FCaminho(ADiretorio.Arquivo("log.sock")) {
    FDescritor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, FCaminho.c_str(), sizeof endereco.sun_path - 1);
    if (::bind(FDescritor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
      ::close(FDescritor);
      throw std::runtime_error("cannot bind " + FCaminho);
    }
  }
  ~TSyslogPrivado() { ::close(FDescritor); }
  TSyslogPrivado(const TSyslogPrivado&) = delete;
  TSyslogPrivado& operator=(const TSyslogPrivado&) = delete;

  // The command that runs the rest of the command line with this socket
  // as its /dev/log (a fresh /dev with the few devices a process needs).
  std::vector<std::string> Prefixo(const TDiretorioTemporario& ADiretorio) const {
    const std::string origem = ADiretorio.Arquivo("dev-original");
    std::filesystem::create_directories(origem);
    return {"unshare", "-m", "--propagation", "private", "sh", "-c",
            "mount --bind /dev \"$1\" && mount -t tmpfs tmpfs /dev && "
            "for d in null zero full random urandom; do touch /dev/$d && mount --bind \"$1/$d\" /dev/$d; done && "
            "touch /dev/log && mount --bind \"$2\" /dev/log && shift 2 && exec \"$@\"",
            "sh", origem, FCaminho};
  }
  // Every message received so far.
  std::string Mensagens() {
    char buffer[4096];
    for (ssize_t lidos; (lidos = ::recv(FDescritor, buffer, sizeof buffer, 0)) > 0;)
      FRecebido.append(buffer, static_cast<size_t>(lidos)).push_back('\n');
    return FRecebido;
  }

 private:
  std::string FCaminho;
  int FDescritor = -1;
  std::string FRecebido;
};

TEST_F(FalhasDoServico, LogTravadoOuSemEscritaNaoDerrubaOServicoEOTrabalhoRetoma) {
  TBancoTeste banco;
  CarregarEsquema(banco);
  Inscrever(banco, 1);
  for (int codigo = 1; codigo <= 3; ++codigo) InserirCliente(banco, 1, codigo, 1);
  GravarDefinicoes(banco);
  TNuvemLocalFilho nuvem(FDiretorio);
  std::unique_ptr<TSyslogPrivado> syslog;
  if (TSyslogPrivado::Possivel()) syslog = std::make_unique<TSyslogPrivado>(FDiretorio);
  auto servico = IniciarServico({}, syslog ? syslog->Prefixo(FDiretorio) : std::vector<std::string>{});
  ASSERT_EQ(AguardarConvergencia(nuvem, 20s, {"CLIENTES"}).FPerdidas, 0) << Diagnostico();
  const std::string log = FDiretorio.Arquivo("BorvanService.log");

  struct TCaso {
    const char* Nome;
    std::function<std::function<void()>()> Impedir;  // returns what undoes it
  };
  const std::vector<TCaso> casos = {
      {"travado por outro processo",
       [&]() -> std::function<void()> {
         int descritor = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
         EXPECT_EQ(::flock(descritor, LOCK_EX), 0) << std::strerror(errno);
         return [descritor] { ::close(descritor); };
       }},
      {"diretório sem escrita",
       [&]() -> std::function<void()> {
         // Root ignores the mode bits: a read-only bind of the directory
         // in the service's own mount namespace does it instead.
         if (geteuid() != 0) {
           std::filesystem::permissions(FDiretorio.Caminho(), std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_exec);
           std::filesystem::permissions(log, std::filesystem::perms::owner_read);
           return [&] {
             std::filesystem::permissions(FDiretorio.Caminho(), std::filesystem::perms::owner_all);
             std::filesystem::permissions(log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
           };
         }
         // -r: the service's own root too, which a chroot would otherwise
         // lose (entering a mount namespace starts at its real root).
         const std::string alvo = "nsenter -t " + std::to_string(servico->Pid()) + " -m -r ";
         const std::string dir = FDiretorio.Caminho();
         EXPECT_EQ(std::system((alvo + "mount --bind " + dir + " " + dir + " && " + alvo +
                                "mount -o remount,bind,ro " + dir)
                                   .c_str()),
                   0);
         return [alvo, dir] { EXPECT_EQ(std::system((alvo + "umount " + dir).c_str()), 0); };
       }},
  };
  int fases = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const int versao = 2 + fases;
    TDesfazer desfazer(caso.Impedir());
    InserirCliente(banco, 1, 1, versao);
    // A line that was already being written when the impediment came may
    // still land; counting after the first cycle that met the failure
    // leaves none in flight. The next cycle must add nothing.
    auto aguardarFalha = [&] {
      if (!syslog) {
        // Without root nothing outside shows a cycle that failed: a few
        // intervals stand for one.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * FIntervaloMs) + 1s);
        return;
      }
      const std::string antes = syslog->Mensagens();
      ASSERT_TRUE(Aguardar([&] { return syslog->Mensagens().size() > antes.size(); }, *servico, 25s))
          << "no cycle reported the log's failure" << Diagnostico();
      const std::string novas = syslog->Mensagens().substr(antes.size());
      EXPECT_NE(novas.find("BorvanService"), std::string::npos) << novas;
      EXPECT_NE(novas.find("BorvanService.log"), std::string::npos) << novas;
    };
    aguardarFalha();
    const size_t linhasAntes = LinhasLog().size();
    aguardarFalha();
    ++fases;
    ASSERT_TRUE(servico->Rodando()) << Diagnostico();
    EXPECT_EQ(LinhasLog().size(), linhasAntes);
    desfazer.Agora();
    // Writable again: the next cycle logs and the change arrives.
    const auto comparacao = AguardarConvergencia(nuvem, 25s, {"CLIENTES"});
    EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
    EXPECT_GT(LinhasLog().size(), linhasAntes);
  }
  EXPECT_TRUE(Captura(nuvem).FMalEnderecados.empty());
  const auto erros = Erros();
  EncerrarLimpo(*servico);
  Figuras("log sem escrita: " + std::to_string(fases) + " fases, syslog " +
          (syslog ? "capturado em /dev/log privado" : "não verificado") + ", " + std::to_string(erros.size()) +
          " linhas ERROR depois, perdidas 0");
}

// A back-office transaction takes its COD_ATUALIZACAO, then commits only
// after a later one, with a higher value, was already sent: the mark has
// passed it, so it stays home until it changes again.
TEST_F(FalhasDoServico, TransacaoQueConfirmaDepoisDeUmaPosteriorSoChegaQuandoMudaDeNovo) {
  TBancoTeste banco;
  CarregarEsquema(banco);
  Inscrever(banco, 1);
  auto lenta = banco.Conectar();
  lenta->Iniciar();
  InserirCliente(*lenta, 1, 100, 1);  // takes the lower value, uncommitted
  InserirCliente(banco, 1, 200, 1);   // a higher value, committed
  GravarDefinicoes(banco);
  TNuvemLocalFilho nuvem(FDiretorio);
  auto nuvensCom = [&](int64_t ACodigo) {
    const TCaptura& captura = Captura(nuvem);
    return captura.FUltimas.count({"Quenda", "clientes", "q-1", ACodigo}) +
           captura.FUltimas.count({"Lumio", "clientes", "l-1", ACodigo});
  };
  auto servico = IniciarServico();
  ASSERT_TRUE(Aguardar([&] { return nuvensCom(200) == 2; }, *servico, 20s)) << Diagnostico();
  lenta->Confirmar();

  // A whole Quenda pass and a whole Lumio pass that began after the commit.
  ASSERT_TRUE(AguardarCiclos(Ciclos() + 2, *servico)) << Diagnostico();
  EXPECT_EQ(nuvensCom(100), 0u) << "a row below the mark was sent";
  EXPECT_EQ(Comparar(IniLeitura(), Captura(nuvem), {"CLIENTES"}).FPerdidas, 2);  // one per cloud

  // Changed again, it takes a value above the mark and goes.
  InserirCliente(banco, 1, 100, 2);
  const auto comparacao = AguardarConvergencia(nuvem, 25s, {"CLIENTES"});
  EXPECT_EQ(comparacao.FPerdidas, 0) << Juntar(comparacao.FExemplos) << Diagnostico();
  EXPECT_TRUE(Erros().empty()) << Diagnostico();
  EncerrarLimpo(*servico);
}

}  // namespace
}  // namespace borvan::teste
