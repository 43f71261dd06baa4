#include "service/principal_service.h"

#include <cstdio>
#include <exception>

#include "base/erros.h"
#include "cloud/lumio/lumio.h"
#include "cloud/quenda/quenda.h"
#include "support/json.h"
#include "support/utilidades.h"
#include "sync/sincronizar_cliente.h"
#include "sync/sincronizar_condicao_pagamento.h"
#include "sync/sincronizar_forma_pagamento.h"
#include "sync/sincronizar_ncm_ibpt.h"
#include "sync/sincronizar_opcao.h"
#include "sync/sincronizar_operacao_fiscal.h"
#include "sync/sincronizar_produto.h"
#include "sync/sincronizar_produto_unidade_comercial.h"
#include "sync/sincronizar_receber.h"
#include "sync/sincronizar_representante.h"
#include "sync/sincronizar_situacao_tributaria.h"
#include "sync/sincronizar_situacao_tributaria_pis_cofins.h"
#include "sync/sincronizar_venda.h"

namespace borvan {

struct TCadastroNuvem {
  const char* Nome;  // "Quenda" or "Lumio"
  const char* Sql;
  // Quenda companies carry their group; Lumio companies are logged one by
  // one as they are added.
  bool Quenda;
};

namespace {

const TCadastroNuvem CADASTRO_QUENDA{
    "Quenda", "select EMPRESA,       GRUPO_ID,       EMPRESA_ID  from QUENDA", true};
const TCadastroNuvem CADASTRO_LUMIO{"Lumio", "select EMPRESA,       EMPRESA_ID  from LUMIO", false};

const char* const MENSAGEM_HOST =
    "Este serviço só pode ser instalado na mesma máquina do servidor de banco de dados - host: ";

std::string DataCurta(const TData& AData) {
  char texto[16];
  std::snprintf(texto, sizeof(texto), "%02d/%02d/%04d", AData.Dia, AData.Mes, AData.Ano);
  return texto;
}

// Closes the connection when the scope ends, whatever happened.
class TFecharConexao {
 public:
  explicit TFecharConexao(TConexao& AConexao) : FConexao(AConexao) {}
  ~TFecharConexao() { FConexao.Fechar(); }
  TFecharConexao(const TFecharConexao&) = delete;
  TFecharConexao& operator=(const TFecharConexao&) = delete;

 private:
  TConexao& FConexao;
};

}  // namespace

TBorvanSistemas::TBorvanSistemas(TAmbiente& AAmbiente, TFabricaHttp& AHttp, TTemporizacao ATemporizacao)
    : FAmbiente(AAmbiente),
      FNuvem{AAmbiente, AHttp},
      FTemporizacao(ATemporizacao),
      FConexaoBorvan(std::make_unique<TConexao>(AAmbiente,
                                                AAmbiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini"),
                                                "Borvan", "sysdba", "quillfern")) {
  PassosQuenda = {
      Passo<TSincronizarProduto>(),
      Passo<TSincronizarCliente>(),
      Passo<TSincronizarReceber>(),
      Passo<TSincronizarCondicaoPagamento>(),
      Passo<TSincronizarFormaPagamento>(),
      Passo<TSincronizarOperacaoFiscal>(),
      Passo<TSincronizarVenda>(),
  };
  PassosLumio = {
      Passo<TSincronizarCliente>(),
      Passo<TSincronizarSituacaoTributaria>(),
      Passo<TSincronizarSituacaoTributariaPis>(),
      Passo<TSincronizarSituacaoTributariaCofins>(),
      Passo<TSincronizarOperacaoFiscal>(),
      Passo<TSincronizarFormaPagamento>(),
      Passo<TSincronizarCondicaoPagamento>(),
      Passo<TSincronizarRepresentante>(),
      Passo<TSincronizarNcmIbpt>(),
      Passo<TSincronizarProduto>(),
      Passo<TSincronizarProdutoUnidadeComercial>(),
      Passo<TSincronizarOpcao>(),
  };
  CriarObjetos();
}

TBorvanSistemas::~TBorvanSistemas() { LiberarObjetos(); }

void TBorvanSistemas::CriarObjetos() {
  FLog = std::make_unique<TLog>(FAmbiente);
  FEmpresasQuenda.clear();
  FEmpresasLumio.clear();
  try {
    FVersao = TVersaoAplicativo::Execute(FAmbiente);
  } catch (const std::exception& erro) {
    // The service still runs, with an empty version.
    FVersao.clear();
    FAmbiente.RegistrarEventoSistema("BorvanService", erro.what());
  }
}

void TBorvanSistemas::LiberarObjetos() {
  FEmpresasQuenda.clear();
  FEmpresasLumio.clear();
  FLog.reset();
}

std::unique_ptr<TQuery> TBorvanSistemas::CriarQuery() {
  return std::make_unique<TQuery>(*FConexaoBorvan);
}

TData TBorvanSistemas::Hoje() const { return DataDe(FAmbiente.Agora()); }

// ---- the host's handlers -------------------------------------------------

bool TBorvanSistemas::Iniciar() {
  try {
    IniciarServico();
  } catch (const EAbortSilencioso&) {
    // The host check already logged why.
    return false;
  } catch (const std::exception& erro) {
    FAmbiente.RegistrarEventoSistema("BorvanSistemas", erro.what());
    return false;
  }
  FStatus = "Em execução";
  return true;
}

void TBorvanSistemas::Ciclo() {
  try {
    Timer1Timer();
    FStatus = "Último ciclo concluído";
  } catch (const EAbortSilencioso&) {
    FStatus = "Servidor de banco de dados não verificado";
  } catch (const std::exception& erro) {
    FAmbiente.RegistrarEventoSistema("BorvanService", erro.what());
    FStatus = std::string("Erro: ") + erro.what();
  }
}

// ---- start --------------------------------------------------------------

void TBorvanSistemas::IniciarServico() {
  FData = Hoje();
  FLog->Info("DATA: " + DataCurta(FData) + " " + std::string(80, '-'));
  FLog->Info("Versão: " + FVersao);
  VerificarServidorBancoDados(true);
  CarregarEmpresasQuenda();
  CarregarEmpresasLumio();
  FLog->Info("Serviço iniciado.");
}

// ---- cycle --------------------------------------------------------------

void TBorvanSistemas::ExecutarCiclo() {
  // The next tick is the host's: it waits the interval after this returns,
  // whatever happened. The connection never stays open between ticks.
  TFecharConexao fechar(*FConexaoBorvan);
  if (Hoje() != FData) {
    RotacionarLog(FAmbiente, *FLog);
    LiberarObjetos();
    CriarObjetos();
    IniciarServico();
  } else {
    VerificarServidorBancoDados(false);
  }
  SincronizarQuenda();
  SincronizarLumio();
}

void TBorvanSistemas::SincronizarQuenda() {
  if (FEmpresasQuenda.empty()) {
    CarregarEmpresasQuenda();
    if (FEmpresasQuenda.empty()) return;
  }
  NotificarServidorCloudQuenda();
  ExecutarPassos(FEmpresasQuenda, PassosQuenda, true);
}

void TBorvanSistemas::SincronizarLumio() {
  if (FEmpresasLumio.empty()) {
    CarregarEmpresasLumio();
    if (FEmpresasLumio.empty()) return;
  }
  FLog->Info("NotificarServidorCloudLumio");
  NotificarServidorCloudLumio();
  ExecutarPassos(FEmpresasLumio, PassosLumio, false);
}

void TBorvanSistemas::ExecutarPassos(const TListaEmpresas& AEmpresas,
                                     const std::vector<TFabricaSincronizador>& APassos,
                                     bool AQuenda) {
  // The first error ends the pass for this tick; the other pass still runs.
  try {
    for (const auto& empresa : AEmpresas) {
      for (const auto& passo : APassos) {
        auto sincronizador = passo(*FConexaoBorvan, *empresa, *FLog, FNuvem);
        if (AQuenda) {
          sincronizador->Execute();
        } else {
          sincronizador->ExecutePedidoVenda();
        }
      }
    }
  } catch (const std::exception& erro) {
    FLog->Error(erro.what());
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

void TBorvanSistemas::CarregarEmpresas(const TCadastroNuvem& ACadastro, TListaEmpresas& AEmpresas) {
  FLog->Info(std::string("Buscando empresas locais ") + ACadastro.Nome + "...");
  // Every row is read before the list takes any: a load that fails half-way
  // leaves the list empty, so the next cycle loads it again.
  TListaEmpresas carregadas;
  {
    TFecharConexao fechar(*FConexaoBorvan);
    auto query = CriarQuery();
    query->SetSql(ACadastro.Sql);
    query->Abrir();
    const int empresa = query->Indice("EMPRESA");
    const int id = query->Indice("EMPRESA_ID");
    const int grupo = ACadastro.Quenda ? query->Indice("GRUPO_ID") : -1;
    while (!query->Eof()) {
      auto nova = std::make_unique<TEmpresa>();
      nova->Id = query->Texto(id);
      if (ACadastro.Quenda) nova->GrupoId = query->Texto(grupo);
      nova->LocalId = query->Inteiro(empresa);
      carregadas.push_back(std::move(nova));
      query->Proximo();
    }
  }
  for (auto& empresa : carregadas) {
    AEmpresas.push_back(std::move(empresa));
    if (!ACadastro.Quenda) FLog->Info("Empresa adicionada: " + AEmpresas.back()->Id);
  }
  FLog->Info("Empresas encontradas: " + std::to_string(AEmpresas.size()));
}

// ---- host check ---------------------------------------------------------

std::string TBorvanSistemas::ObterNomeComputador() const { return FAmbiente.NomeComputador(); }

std::string TBorvanSistemas::ObterIPLocal() const { return FAmbiente.IPLocal(); }

void TBorvanSistemas::VerificarServidorBancoDados(bool AExibirLog) {
  if (AExibirLog) FLog->Info("Verificando se o serviço está no servidor de banco de dados...");
  try {
    FConexaoBorvan->Abrir();
    std::string servidor = FAmbiente.Minusculas(FConexaoBorvan->Servidor());
    FConexaoBorvan->Fechar();
    // An empty host designates no machine, even one without an address.
    bool local = !servidor.empty() &&
                 (servidor == "127.0.0.1" || servidor == "localhost" ||
                  servidor == ObterIPLocal() ||
                  servidor == FAmbiente.Minusculas(ObterNomeComputador()));
    if (!local) throw EBorvanErro(MENSAGEM_HOST + servidor);
  } catch (const std::exception& erro) {
    FConexaoBorvan->Fechar();
    FLog->Error(erro.what());
    throw EAbortSilencioso();
  }
  if (AExibirLog) FLog->Info("Verificação do serviço concluída.");
}

// ---- cloud notification -------------------------------------------------

namespace {

template <class TServico>
void Notificar(const TAcessoNuvem& ANuvem, TListaEmpresas& AEmpresas, TData& ADataUltima,
               const TData& AHoje, const std::string& ANomeNuvem, const std::string& AHost,
               const std::string& AVersao, TLog& ALog) {
  if (AEmpresas.empty()) return;
  if (ADataUltima == AHoje) return;
  TServico servico(ANuvem, TOKEN_BORVAN);
  for (const auto& empresa : AEmpresas) {
    ALog.Info("Notificando o servidor " + ANomeNuvem + " na nuvem... Empresa: " + empresa->Id);
    TJsonEscritor json(TEscapeJson::Send);
    json.IniciarObjeto();
    json.Texto("empresaId", empresa->Id);
    json.Texto("host", AHost);
    json.Texto("versao", AVersao);
    json.FinalizarObjeto();
    try {
      servico.Send(json);
      ADataUltima = AHoje;
      ALog.Info("Notificação do servidor " + ANomeNuvem + " na nuvem concluída... Empresa: " +
                empresa->Id);
    } catch (const std::exception& erro) {
      ALog.Error("Erro ao tentar notificar o servidor " + ANomeNuvem + " na nuvem: " + erro.what());
    }
  }
}

}  // namespace

void TBorvanSistemas::NotificarServidorCloudQuenda() {
  const TData hoje = Hoje();
  if (FEmpresasQuenda.empty() || FDataUltimaNotificacaoServidorCloudQuenda == hoje) return;
  Notificar<TQuendaServiceService>(FNuvem, FEmpresasQuenda, FDataUltimaNotificacaoServidorCloudQuenda,
                                   hoje, "Quenda", ObterNomeComputador(), FVersao, *FLog);
}

void TBorvanSistemas::NotificarServidorCloudLumio() {
  const TData hoje = Hoje();
  if (FEmpresasLumio.empty() || FDataUltimaNotificacaoServidorCloudLumio == hoje) return;
  Notificar<TLumioServiceService>(FNuvem, FEmpresasLumio, FDataUltimaNotificacaoServidorCloudLumio,
                                  hoje, "Lumio", ObterNomeComputador(), FVersao, *FLog);
}

}  // namespace borvan
