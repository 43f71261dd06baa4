/*
 * Runs the service: each day it creates a log, reads the version and loads the Quenda and Lumio
 * company lists, and checks that the database server is this machine. Each tick then syncs every
 * loaded company to Quenda and then to Lumio, announcing the host to each cloud once per date.
 * Iniciar and Ciclo are the host's entry points; they catch what IniciarServico and ExecutarCiclo
 * throw and build FStatus from FErroCiclo, FObjetosCiclo and the stalls kept by FEnviosParados.
 * Erro writes an ERROR line and keeps the text in FErroCiclo, which the notifications also
 * overwrite.
 */
#include "service/principal_service.h"

#include <exception>

#include "base/erros.h"
#include "db/consulta.h"
#include "support/json.h"
#include "support/texto.h"
#include "support/utilidades.h"
#include "sync/sincronizador.h"

namespace borvan {

// The true flag makes LerEmpresas also read GRUPO_ID; the column names here must match the ones
// LerEmpresas looks up.
const TCadastroNuvem CADASTRO_QUENDA{
    "Quenda", "select EMPRESA,       GRUPO_ID,       EMPRESA_ID  from QUENDA", true};
// No group column here; the false flag makes CarregarEmpresas log each company as it is added.
const TCadastroNuvem CADASTRO_LUMIO{"Lumio", "select EMPRESA,       EMPRESA_ID  from LUMIO", false};

namespace {

const char* const MENSAGEM_HOST =
    "Este serviço só pode ser instalado na mesma máquina do servidor de banco de dados - host: ";

std::string DataCurta(const TData& AData) { return FormatarPartes("%02d/%02d/%04d", AData.Dia, AData.Mes, AData.Ano); }

// Singular only for exactly 1, so 0 gives "0 objetos enviados".
std::string TextoObjetos(int AQuantidade) {
  return std::to_string(AQuantidade) + (AQuantidade == 1 ? " objeto enviado" : " objetos enviados");
}

// Closes the connection when the scope ends, whatever happened.
class TFecharConexao {
 public:
  explicit TFecharConexao(TConexao& AConexao) : FConexao(AConexao) {}
  // Closing in the destructor also covers an exception leaving the scope.
  ~TFecharConexao() { FConexao.Fechar(); }
  TFecharConexao(const TFecharConexao&) = delete;
  TFecharConexao& operator=(const TFecharConexao&) = delete;

 private:
  TConexao& FConexao;
};

}  // namespace

std::unique_ptr<TConexao> CriarConexaoBorvan(TAmbiente& AAmbiente) {
  return std::make_unique<TConexao>(AAmbiente, AAmbiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini"),
                                    "Borvan", "sysdba", "quillfern");
}

TListaEmpresas LerEmpresas(TConexao& AConexao, const TCadastroNuvem& ACadastro) {
  TListaEmpresas empresas;
  TQuery query(AConexao);
  query.SetSql(ACadastro.Sql);
  query.Abrir();
  // Column positions are looked up once and reused for every row; the group index is -1 and never
  // read when the table is not Quenda's.
  const int empresa = query.Indice("EMPRESA");
  const int id = query.Indice("EMPRESA_ID");
  const int grupo = ACadastro.Quenda ? query.Indice("GRUPO_ID") : -1;
  while (!query.Eof()) {
    auto nova = std::make_unique<TEmpresa>();
    nova->Id = query.Texto(id);
    if (ACadastro.Quenda) nova->GrupoId = query.Texto(grupo);
    nova->LocalId = query.Inteiro(empresa);
    empresas.push_back(std::move(nova));
    query.Proximo();
  }
  return empresas;
}

std::string TDecisaoServidor::Mensagem() const { return MENSAGEM_HOST + Servidor; }

// The lookups stop at the first match, leaving later optional fields empty. For a Server of
// "DBSRV" the text becomes "dbsrv", fails both literals, is compared with the address, then with
// the lower-cased machine name; only that last match would make Local true.
TDecisaoServidor DecidirServidorBancoDados(TAmbiente& AAmbiente, const std::string& AServidor) {
  TDecisaoServidor decisao;
  decisao.Servidor = AAmbiente.Minusculas(AServidor);
  const std::string& s = decisao.Servidor;
  // An empty host designates no machine, even one without an address.
  if (s.empty()) return decisao;
  decisao.Local = s == "127.0.0.1" || s == "localhost";
  if (decisao.Local) return decisao;
  decisao.IPLocal = AAmbiente.IPLocal();
  // The address is compared as returned, without lower-casing.
  decisao.Local = s == *decisao.IPLocal;
  if (decisao.Local) return decisao;
  decisao.NomeComputador = AAmbiente.Minusculas(AAmbiente.NomeComputador());
  decisao.Local = s == *decisao.NomeComputador;
  return decisao;
}

// FEnviosParados is initialized from FAmbiente; FAmbiente is declared first, so the reference is
// already bound by then.
TBorvanSistemas::TBorvanSistemas(TAmbiente& AAmbiente, TFabricaHttp& AHttp, TTemporizacao ATemporizacao,
                                 const TPassos& APassos)
    : FAmbiente(AAmbiente),
      FNuvem{AAmbiente, AHttp},
      FTemporizacao(ATemporizacao),
      FPassos(APassos),
      FConexaoBorvan(CriarConexaoBorvan(AAmbiente)) {
  // Runs after every member exists, since CriarEstado needs the environment for the log and the
  // version.
  CriarEstado();
}

TBorvanSistemas::~TBorvanSistemas() { DescartarEstado(); }

// Used at construction and at every day change. The notification dates are not reset, so each
// cloud is still announced once per date.
void TBorvanSistemas::CriarEstado() {
  FLog = std::make_unique<TLog>(FAmbiente);
  FEmpresasQuenda.clear();
  FEmpresasLumio.clear();
  try {
    FVersao = TVersaoAplicativo::Execute(FAmbiente);
  } catch (const std::exception& erro) {
    // The service still runs, with an empty version.
    FVersao.clear();
    FAmbiente.RegistrarEventoSistema(KOrigemEventoCiclo, erro.what(), TTipoEvento::Erro);
  }
}

void TBorvanSistemas::DescartarEstado() {
  FEmpresasQuenda.clear();
  FEmpresasLumio.clear();
  // The log is dropped last, after the lists.
  FLog.reset();
}

TData TBorvanSistemas::Hoje() const { return DataDe(FAmbiente.Agora()); }

// ---- the start and the tick, as the host runs them ---------------------

bool TBorvanSistemas::Iniciar() {
  // Taken before the start, so the status names when the start began even when it fails.
  const std::string inicio = TextoHora(FAmbiente.Agora());
  // Cleared so a silent abort's status shows the reason the host check just left, not an older
  // one.
  FErroCiclo.clear();
  try {
    IniciarServico();
  } catch (const EAbortSilencioso&) {
    // The host check already logged why, and left its reason.
    FStatus = "Falha ao iniciar às " + inicio + ": " + ResumoUmaLinha(FErroCiclo);
    return false;
  } catch (const std::exception& erro) {
    FAmbiente.RegistrarEventoSistema(KOrigemEventoPartida, erro.what(), TTipoEvento::Erro);
    FStatus = "Falha ao iniciar às " + inicio + ": " + ResumoUmaLinha(erro.what());
    return false;
  }
  FStatus = "Iniciado às " + inicio + ", aguardando o primeiro ciclo";
  return true;
}

// Every exception from the tick stops here, and the status line is rebuilt whatever happened, so a
// failed tick still shows its start time, objects and error.
void TBorvanSistemas::Ciclo() {
  try {
    ExecutarCiclo();
  } catch (const EAbortSilencioso&) {
    // The host check logged its reason and left it in FErroCiclo.
  } catch (const std::exception& erro) {
    FAmbiente.RegistrarEventoSistema(KOrigemEventoCiclo, erro.what(), TTipoEvento::Erro);
    FErroCiclo = erro.what();
  }
  FStatus = "Último ciclo " + TextoHora(FInicioCiclo) + ": ";
  if (FErroCiclo.empty()) {
    FStatus += TextoObjetos(FObjetosCiclo);
  } else {
    // A pass that failed after some batches went through shows both, as in "Último ciclo 14:03:27:
    // 3 objetos enviados; erro: <mensagem>".
    if (FObjetosCiclo > 0) FStatus += TextoObjetos(FObjetosCiclo) + "; ";
    FStatus += "erro: " + ResumoUmaLinha(FErroCiclo);
  }
  FStatus += FEnviosParados.TextoStatus();
}

// Requires the day's log to exist, which holds between CriarEstado and DescartarEstado.
void TBorvanSistemas::Erro(const std::string& AMensagem) {
  FErroCiclo = AMensagem;
  FLog->Error(AMensagem);
}

// ---- start --------------------------------------------------------------

void TBorvanSistemas::IniciarServico() {
  // FData marks the day this state belongs to; ExecutarCiclo restarts everything once the date
  // differs.
  FData = Hoje();
  FLog->Info("DATA: " + DataCurta(FData) + " " + std::string(80, '-'));
  FLog->Info("Versão: " + FVersao);
  // A mismatch throws EAbortSilencioso, so the loaders below run only when the server is this
  // machine.
  VerificarServidorBancoDados(true);
  CarregarEmpresasQuenda();
  CarregarEmpresasLumio();
  FLog->Info("Serviço iniciado.");
}

// ---- cycle --------------------------------------------------------------

void TBorvanSistemas::ExecutarCiclo() {
  // Reset first, so Ciclo reads this tick's values even after a throw.
  FInicioCiclo = FAmbiente.Agora();
  FObjetosCiclo = 0;
  FErroCiclo.clear();
  // The next tick is the host's: it waits the interval after this returns,
  // whatever happened. The connection never stays open between ticks.
  TFecharConexao fechar(*FConexaoBorvan);
  // RotacionarLog uses the old log, so it must precede DescartarEstado. A new day reruns the whole
  // start, host check included; otherwise only the check runs, without its INFO lines. A failed
  // check skips both passes.
  if (Hoje() != FData) {
    RotacionarLog(FAmbiente, *FLog);
    DescartarEstado();
    CriarEstado();
    IniciarServico();
  } else {
    VerificarServidorBancoDados(false);
  }
  SincronizarQuenda();
  SincronizarLumio();
}

void TBorvanSistemas::SincronizarQuenda() {
  // A list left empty by a failed load is loaded again each tick; with still no company the pass
  // is skipped.
  if (FEmpresasQuenda.empty()) {
    CarregarEmpresasQuenda();
    if (FEmpresasQuenda.empty()) return;
  }
  NotificarServidorCloudQuenda();
  ExecutarPassos(FEmpresasQuenda, TNuvem::Quenda);
}

void TBorvanSistemas::SincronizarLumio() {
  if (FEmpresasLumio.empty()) {
    CarregarEmpresasLumio();
    if (FEmpresasLumio.empty()) return;
  }
  // This line is written every tick, even when the notification returns at once because today's is
  // done.
  FLog->Info("NotificarServidorCloudLumio");
  NotificarServidorCloudLumio();
  ExecutarPassos(FEmpresasLumio, TNuvem::Lumio);
}

void TBorvanSistemas::ExecutarPassos(const TListaEmpresas& AEmpresas, TNuvem ANuvem) {
  // The first error ends the pass for this tick; the other pass still runs.
  try {
    for (const auto& empresa : AEmpresas) {
      // Tracks the step under way so a failure is charged to it; set before the synchronizer is
      // built, so a throwing constructor is charged too.
      const TEntidade* entidade = nullptr;
      try {
        for (const TEntidade* passo : FPassos.De(ANuvem)) {
          entidade = passo;
          // A new synchronizer per step, so ObjetosEnviados counts only that step.
          TSincronizador sincronizador(*FConexaoBorvan, *empresa, *FLog, FNuvem);
          try {
            sincronizador.Executar(*entidade, ANuvem);
          } catch (...) {
            // Batches the cloud accepted before the failure were sent.
            FObjetosCiclo += sincronizador.ObjetosEnviados();
            throw;
          }
          FObjetosCiclo += sincronizador.ObjetosEnviados();
        }
      } catch (const EBancoDados&) {
        throw;  // an outage, reported by its own lines: no stall
      } catch (const EArquivo&) {
        throw;  // the log or the definitions, likewise
      } catch (const std::exception& erro) {
        FEnviosParados.Falhou(ANuvem, *empresa, *entidade, erro.what(), FAmbiente.Agora());
        throw;
      }
      // Reached only when every step ran for this company, which ends any stall it had.
      FEnviosParados.Concluiu(ANuvem, *empresa, FAmbiente.Agora());
    }
  } catch (const std::exception& erro) {
    Erro(erro.what());
  }
}

// ---- company registry ---------------------------------------------------

void TBorvanSistemas::CarregarEmpresasQuenda() {
  CarregarEmpresas(CADASTRO_QUENDA, FEmpresasQuenda);
  NotificarServidorCloudQuenda();
}

void TBorvanSistemas::CarregarEmpresasLumio() {
  CarregarEmpresas(CADASTRO_LUMIO, FEmpresasLumio);
  NotificarServidorCloudLumio();
}

// Appends to AEmpresas; each caller reaches it with the list emptied by CriarEstado or found
// empty.
void TBorvanSistemas::CarregarEmpresas(const TCadastroNuvem& ACadastro, TListaEmpresas& AEmpresas) {
  FLog->Info(std::string("Buscando empresas locais ") + ACadastro.Nome + "...");
  // Every row is read before the list takes any: a load that fails half-way
  // leaves the list empty, so the next cycle loads it again.
  TListaEmpresas carregadas;
  {
    // The block closes the connection even when the read throws, and before the list takes any
    // company.
    TFecharConexao fechar(*FConexaoBorvan);
    carregadas = LerEmpresas(*FConexaoBorvan, ACadastro);
  }
  for (auto& empresa : carregadas) {
    AEmpresas.push_back(std::move(empresa));
    if (!ACadastro.Quenda) FLog->Info("Empresa adicionada: " + AEmpresas.back()->Id);
  }
  FLog->Info("Empresas encontradas: " + std::to_string(AEmpresas.size()));
}

// ---- host check ---------------------------------------------------------

std::string TBorvanSistemas::ObterNomeComputador() const { return FAmbiente.NomeComputador(); }

void TBorvanSistemas::VerificarServidorBancoDados(bool AExibirLog) {
  if (AExibirLog) FLog->Info("Verificando se o serviço está no servidor de banco de dados...");
  try {
    // Opened only to read the Server text and closed right away.
    FConexaoBorvan->Abrir();
    const std::string servidor = FConexaoBorvan->Servidor();
    FConexaoBorvan->Fechar();
    const TDecisaoServidor decisao = DecidirServidorBancoDados(FAmbiente, servidor);
    if (!decisao.Local) throw EBorvanErro(decisao.Mensagem());
  } catch (const std::exception& erro) {
    // Closed again on any failure, the mismatch included. After the ERROR line, the silent abort
    // makes Iniciar and Ciclo skip the system event log.
    FConexaoBorvan->Fechar();
    Erro(erro.what());
    throw EAbortSilencioso();
  }
  if (AExibirLog) FLog->Info("Verificação do serviço concluída.");
}

// ---- cloud notification -------------------------------------------------

namespace {

// AErro takes the text of each ERROR line written.
void Notificar(const TAcessoNuvem& AAcesso, TNuvem ANuvem, TListaEmpresas& AEmpresas, TData& ADataUltima,
               const TData& AHoje, const std::string& AHost, const std::string& AVersao, TLog& ALog,
               std::string& AErro) {
  // Each company gets its own send. The date is set after any single success, so one success marks
  // the day even if others failed; when all fail the next call tries again.
  if (AEmpresas.empty()) return;
  if (ADataUltima == AHoje) return;
  const std::string nome = NomeNuvem(ANuvem);
  TClienteNuvem cliente(AAcesso, ANuvem);
  for (const auto& empresa : AEmpresas) {
    ALog.Info("Notificando o servidor " + nome + " na nuvem... Empresa: " + empresa->Id);
    TJsonEscritor json(TEscapeJson::Send);
    json.IniciarObjeto();
    json.Texto("empresaId", empresa->Id);
    json.Texto("host", AHost);
    json.Texto("versao", AVersao);
    json.FinalizarObjeto();
    try {
      cliente.Enviar("services", json);
      ADataUltima = AHoje;
      ALog.Info("Notificação do servidor " + nome + " na nuvem concluída... Empresa: " + empresa->Id);
    } catch (const std::exception& erro) {
      // Each failure overwrites AErro, so only the last one remains as the cycle's error; the loop
      // goes on to the next company.
      AErro = "Erro ao tentar notificar o servidor " + nome + " na nuvem: " + erro.what();
      ALog.Error(AErro);
    }
  }
}

}  // namespace

void TBorvanSistemas::NotificarServidorCloudQuenda() {
  const TData hoje = Hoje();
  // Skips the call when no company is loaded or today's notification already succeeded.
  if (FEmpresasQuenda.empty() || FDataUltimaNotificacaoServidorCloudQuenda == hoje) return;
  Notificar(FNuvem, TNuvem::Quenda, FEmpresasQuenda, FDataUltimaNotificacaoServidorCloudQuenda, hoje,
            ObterNomeComputador(), FVersao, *FLog, FErroCiclo);
}

void TBorvanSistemas::NotificarServidorCloudLumio() {
  const TData hoje = Hoje();
  if (FEmpresasLumio.empty() || FDataUltimaNotificacaoServidorCloudLumio == hoje) return;
  Notificar(FNuvem, TNuvem::Lumio, FEmpresasLumio, FDataUltimaNotificacaoServidorCloudLumio, hoje,
            ObterNomeComputador(), FVersao, *FLog, FErroCiclo);
}

}  // namespace borvan
