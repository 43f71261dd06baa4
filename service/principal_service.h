// The service module: owner of everything that lives longer than one cycle
// (connection, log, the two company lists, the version, the dates) and the
// start sequence, the cycle, the registry loaders, the host check and the
// daily notification of the clouds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ambiente.h"
#include "base/data_hora.h"
#include "cloud/cliente_nuvem.h"
#include "db/conexao.h"
#include "platform/hospedeiro.h"
#include "platform/http.h"
#include "service/envios_parados.h"
#include "support/log.h"
#include "sync/empresa.h"
#include "sync/entidades.h"

namespace borvan {

// The sources of the service's entries in the system event log: the
// service's name for a failed start, the executable's for an error that
// escapes a tick.
inline constexpr const char* KOrigemEventoPartida = "BorvanSistemas";
inline constexpr const char* KOrigemEventoCiclo = "BorvanService";

// The service's connection: the definition "Borvan" of ConnectionDefs.ini
// beside the executable, with the fixed user and password. AAmbiente must
// outlive it.
std::unique_ptr<TConexao> CriarConexaoBorvan(TAmbiente& AAmbiente);

// One cloud's enrolment table, as its loader reads it.
struct TCadastroNuvem {
  const char* Nome;  // "Quenda" or "Lumio"
  const char* Sql;
  // Quenda companies carry their group; Lumio companies are logged one by
  // one as they are added.
  bool Quenda;
};
extern const TCadastroNuvem CADASTRO_QUENDA;
extern const TCadastroNuvem CADASTRO_LUMIO;

// Every row of ACadastro's table, in the order the database returns them
// (opens AConexao when closed; the caller closes it). Throws on a failed
// statement or row, with nothing returned.
TListaEmpresas LerEmpresas(TConexao& AConexao, const TCadastroNuvem& ACadastro);

// The host check's decision: whether the Server text of the connection
// definition designates this machine. Compared, in this order and up to
// the first match: "127.0.0.1", "localhost", the machine's first IPv4
// address, its lower-cased name; exact equality of the lower-cased text.
// The address and the name are asked only when needed.
struct TDecisaoServidor {
  std::string Servidor;  // the definition's text, lower-cased
  // What was compared beyond the literals: nullopt when not asked.
  std::optional<std::string> IPLocal;
  std::optional<std::string> NomeComputador;  // lower-cased
  bool Local = false;

  // The error of a mismatch, naming the lower-cased host.
  std::string Mensagem() const;
};
TDecisaoServidor DecidirServidorBancoDados(TAmbiente& AAmbiente, const std::string& AServidor);

class TBorvanSistemas : public TServicoHospedado {
 public:
  // The state of a new day: log, empty lists, version. No file or
  // database is touched yet. AAmbiente (clock included) and AHttp must
  // outlive the module; every part of the service reaches the system
  // through them. APassos are the entities each pass runs, in order; they
  // must outlive the module too.
  TBorvanSistemas(TAmbiente& AAmbiente, TFabricaHttp& AHttp, TTemporizacao ATemporizacao = {},
                  const TPassos& APassos = PassosServico());
  ~TBorvanSistemas() override;
  TBorvanSistemas(const TBorvanSistemas&) = delete;
  TBorvanSistemas& operator=(const TBorvanSistemas&) = delete;

  // The start sequence: "DATA: " and "Versão: " lines, host check, both
  // loaders with their notifications, "Serviço iniciado.". Throws on a
  // failed start (EAbortSilencioso when the host check failed).
  void IniciarServico();
  // One tick: the day change or the host check, then the Quenda pass and
  // the Lumio pass; the connection is closed at the end. Errors escape to
  // the caller.
  void ExecutarCiclo();

  // The service as its host runs it: the start and the tick, each
  // reporting an error that escapes to the system event log
  // ("BorvanSistemas" for the start, "BorvanService" for a tick), except
  // the silent abort of a failed host check, which the log already
  // explains.
  bool Iniciar() override;
  void Ciclo() override;
  // One line for the administrator: when the last cycle ran, how many
  // objects the clouds accepted in it, and the last error it met
  // ("Último ciclo 14:03:27: 12 objetos enviados", "Último ciclo
  // 14:03:27: erro: <mensagem>"), then the stalled sends, if any ("; 2
  // envios parados, o mais antigo desde 10:32 (Lumio produtos empresa
  // 4417)"); before the first cycle, how the start went.
  std::string Status() override { return FStatus; }
  TTemporizacao Temporizacao() override { return FTemporizacao; }

  // The state the ticks work on, read-only.
  const TListaEmpresas& EmpresasQuenda() const { return FEmpresasQuenda; }
  const TListaEmpresas& EmpresasLumio() const { return FEmpresasLumio; }
  const std::string& Versao() const { return FVersao; }
  const TConexao& ConexaoBorvan() const { return *FConexaoBorvan; }

 private:
  // A day's state: the log, the company lists (with every mark) and the
  // version are made anew.
  void CriarEstado();
  void DescartarEstado();
  TData Hoje() const;

  void SincronizarQuenda();
  void SincronizarLumio();
  // Every step of ANuvem's pass for every company of AEmpresas; the first
  // error ends the pass, as one ERROR line.
  void ExecutarPassos(const TListaEmpresas& AEmpresas, TNuvem ANuvem);

  void CarregarEmpresasQuenda();
  void CarregarEmpresasLumio();
  void CarregarEmpresas(const TCadastroNuvem& ACadastro, TListaEmpresas& AEmpresas);

  void VerificarServidorBancoDados(bool AExibirLog);
  std::string ObterNomeComputador() const;

  void NotificarServidorCloudQuenda();
  void NotificarServidorCloudLumio();

  // An ERROR line, remembered as the cycle's last error.
  void Erro(const std::string& AMensagem);

  TAmbiente& FAmbiente;
  const TAcessoNuvem FNuvem;
  const TTemporizacao FTemporizacao;
  const TPassos& FPassos;
  // Outlives the day's state: a stall goes on across midnight.
  TEnviosParados FEnviosParados{FAmbiente};
  std::string FStatus;
  // What the running (or last) cycle did, for the status line.
  TDataHora FInicioCiclo;
  int FObjetosCiclo = 0;
  std::string FErroCiclo;

  TData FData;
  TData FDataUltimaNotificacaoServidorCloudQuenda;
  TData FDataUltimaNotificacaoServidorCloudLumio;
  std::unique_ptr<TLog> FLog;
  TListaEmpresas FEmpresasQuenda;
  TListaEmpresas FEmpresasLumio;
  std::string FVersao;
  std::unique_ptr<TConexao> FConexaoBorvan;
};

}  // namespace borvan
