// BorvanService /STATUS over a throw-away database with the sample schema,
// both stand-in clouds answering in memory and the service itself beside
// it: where each company stands, the exit codes a monitor reads, the JSON
// for scripts, and a report that changes nothing.
#include "service/situacao.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>

#include "service/envios_parados.h"
#include "service/principal_service.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan {
namespace {

class SituacaoTeste : public ::testing::Test {
 protected:
  SituacaoTeste() {
    Banco.CriarEsquema(BORVAN_ESQUEMA_EXEMPLO);
    Banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini"));
    Banco.Executar("insert into QUENDA values (1, 'grupo-3', 'emp-7')");
    Banco.Executar("insert into LUMIO values (1, 'lum-7')");
    Banco.Executar("insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, COD_ATUALIZACAO) values (1, 1, 'Ana', 10)");
    Banco.Executar("insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, COD_ATUALIZACAO) values (1, 2, 'Rui', 11)");
    Banco.Executar("insert into PRODUTOS (EMPRESA, PRO_CODIGO, PRO_DESCRICAO, COD_ATUALIZACAO) values (1, 1, 'Sal', 12)");
    Banco.Executar("insert into OPCOES (EMPRESA, CLI_COD_CONSUMIDOR, VEN_FP_ENTRADA, VEN_FP_DEMAIS) values (1, 1, '01', '15')");
    // Another company's rows never count.
    Banco.Executar("insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, COD_ATUALIZACAO) values (2, 1, 'Eva', 900)");
    Ambiente.DefinirNomeComputador("SERVIDOR01");
    Ambiente.DefinirIPLocal("10.1.2.3");
  }

  // The service's start and one tick: everything goes to the clouds.
  void SincronizarTudo() {
    Servico.IniciarServico();
    Servico.ExecutarCiclo();
  }

  int Situacao(bool AJson = false) {
    std::ostringstream saida;
    TOpcoesSituacao opcoes;
    opcoes.Json = AJson;
    const int codigo = ExecutarSituacao(Ambiente, Http, saida, opcoes);
    Saida = saida.str();
    return codigo;
  }

  // The report's line of AEntidade for the first company of ANuvem.
  std::string Linha(const std::string& ANuvem, const std::string& AEntidade) const {
    const size_t nuvem = Saida.find(ANuvem + ": ");
    const size_t linha = Saida.find("    " + AEntidade + ": ", nuvem);
    if (nuvem == std::string::npos || linha == std::string::npos) return "";
    return Saida.substr(linha + 4, Saida.find('\n', linha) - linha - 4);
  }

  teste::TDiretorioTemporario Diretorio;
  teste::TAmbienteTeste Ambiente{Diretorio.Caminho()};
  teste::TBancoTeste Banco;
  TNuvemLocal Quenda{TNuvem::Quenda};
  TNuvemLocal Lumio{TNuvem::Lumio};
  TFabricaHttpMemoria Http{Quenda, Lumio};
  TBorvanSistemas Servico{Ambiente, Http};
  std::string Saida;
};

TEST_F(SituacaoTeste, EmDiaPendenteENaoLidoDaoOsCodigosDeMonitoracao) {
  SincronizarTudo();
  EXPECT_EQ(Situacao(), SITUACAO_EM_DIA) << Saida;
  EXPECT_EQ(Linha("Quenda", "Clientes"), "Clientes: nuvem 11, banco 11: em dia");
  EXPECT_EQ(Linha("Lumio", "Produtos"), "Produtos: nuvem 12, banco 12: em dia");
  // An entity without rows: the cloud holds 0, nothing from it on.
  EXPECT_EQ(Linha("Quenda", "Vendas"), "Vendas: nuvem 0, banco abaixo da marca: em dia");
  EXPECT_NE(Linha("Lumio", "Opções").find(": em dia"), std::string::npos) << Saida;

  // Two customers change: that entity alone, in both clouds, is behind.
  Banco.Executar("update CLIENTES set CLI_NOME = 'Ana Maria', COD_ATUALIZACAO = 13 where EMPRESA = 1 and CLI_CODIGO = 1");
  Banco.Executar("insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, COD_ATUALIZACAO) values (1, 3, 'Ivo', 14)");
  EXPECT_EQ(Situacao(), SITUACAO_PENDENTE) << Saida;
  EXPECT_EQ(Linha("Quenda", "Clientes"), "Clientes: nuvem 11, banco 14: 2 pendentes");
  EXPECT_EQ(Linha("Lumio", "Clientes"), "Clientes: nuvem 11, banco 14: 2 pendentes");
  EXPECT_EQ(Linha("Quenda", "Produtos"), "Produtos: nuvem 12, banco 12: em dia");
  EXPECT_NE(Saida.find("2 com pendências (4 linhas)"), std::string::npos) << Saida;

  // A cloud down.
  Lumio.DefinirIndisponivel(true);
  EXPECT_EQ(Situacao(), SITUACAO_ILEGIVEL) << Saida;
  EXPECT_EQ(Linha("Lumio", "Clientes"), "Clientes: nuvem: HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(Linha("Quenda", "Clientes"), "Clientes: nuvem 11, banco 14: 2 pendentes");
  Lumio.DefinirIndisponivel(false);

  // The database's table gone.
  Banco.Executar("drop table NCM_IBPT");
  EXPECT_EQ(Situacao(), SITUACAO_ILEGIVEL) << Saida;
  EXPECT_EQ(Linha("Lumio", "NCM/IBPT").rfind("NCM/IBPT: banco: ", 0), 0u) << Saida;
}

// Pending are the rows the run would send: a payment method Lumio never
// takes (launched as CC) is pending for Quenda alone.
TEST_F(SituacaoTeste, PendentesSaoAsLinhasQueOEnvioLeva) {
  SincronizarTudo();
  Banco.Executar("insert into FORMAS_PAGTO (EMPRESA, FP_CODIGO, FP_DESCRICAO, ONDE_LANCAR, COD_ATUALIZACAO)"
                 " values (1, '03', 'Cartão', 'CC', 30)");
  EXPECT_EQ(Situacao(), SITUACAO_PENDENTE) << Saida;
  EXPECT_EQ(Linha("Quenda", "Formas de pagamento"), "Formas de pagamento: nuvem 0, banco 30: 1 pendente");
  EXPECT_EQ(Linha("Lumio", "Formas de pagamento"), "Formas de pagamento: nuvem 0, banco 30: em dia");
}

TEST_F(SituacaoTeste, SemConfiguracaoUtilizavelEhTres) {
  struct TCaso {
    const char* Nome;
    const char* Ini;  // nullptr: no file
  };
  for (const TCaso& caso : {TCaso{"sem arquivo", nullptr}, TCaso{"sem secao", "[Outra]\nDriverID=FB\n"},
                            TCaso{"sem banco", "[Borvan]\nDriverID=FB\nServer=localhost\n"}}) {
    SCOPED_TRACE(caso.Nome);
    const std::string ini = Diretorio.Arquivo("ConnectionDefs.ini");
    if (caso.Ini == nullptr) {
      std::remove(ini.c_str());
    } else {
      teste::GravarArquivo(ini, caso.Ini);
    }
    EXPECT_EQ(Situacao(), SITUACAO_SEM_CONFIGURACAO) << Saida;
    EXPECT_NE(Saida.find("Sem configuração utilizável: "), std::string::npos) << Saida;
    EXPECT_EQ(Situacao(true), SITUACAO_SEM_CONFIGURACAO);
    EXPECT_EQ(nlohmann::json::parse(Saida)["codigo"], 3);
  }
}

// The JSON carries the same numbers as the text, for scripts.
TEST_F(SituacaoTeste, JsonTrazOsMesmosNumeros) {
  SincronizarTudo();
  Banco.Executar("insert into PRODUTOS (EMPRESA, PRO_CODIGO, PRO_DESCRICAO, COD_ATUALIZACAO) values (1, 2, 'Pão', 20)");
  ASSERT_EQ(Situacao(), SITUACAO_PENDENTE);
  const std::string texto = Saida;
  ASSERT_EQ(Situacao(true), SITUACAO_PENDENTE);
  const nlohmann::json json = nlohmann::json::parse(Saida);
  EXPECT_EQ(json["codigo"], 1);
  ASSERT_EQ(json["nuvens"].size(), 2u);
  std::map<std::string, int> pendentes;
  for (const auto& nuvem : json["nuvens"]) {
    for (const auto& empresa : nuvem["empresas"]) {
      for (const auto& entidade : empresa["entidades"]) {
        const std::string nome = entidade["entidade"];
        // Each entity's JSON numbers are those of its line of text.
        if (entidade.contains("marcaNuvem")) {
          const std::string linha = nome + ": nuvem " + std::to_string(entidade["marcaNuvem"].get<int>());
          EXPECT_NE(texto.find(linha), std::string::npos) << linha;
        }
        pendentes[nuvem["nuvem"].get<std::string>() + " " + nome] = entidade["pendentes"];
      }
    }
  }
  EXPECT_EQ(pendentes["Quenda Produtos"], 1);
  EXPECT_EQ(pendentes["Lumio Produtos"], 1);
  EXPECT_EQ(pendentes["Lumio Clientes"], 0);
  EXPECT_EQ(json["totais"]["pendentes"], 2);
  EXPECT_EQ(json["totais"]["comPendencias"], 2);
}

// Beside the running service: only GETs reach the clouds, the log and the
// database stay as they were, and the service's next tick sends what
// /STATUS saw pending. A stalled send shows its latest error.
TEST_F(SituacaoTeste, AoLadoDoServicoNadaMudaEMostraOEnvioParado) {
  SincronizarTudo();
  Banco.Executar("insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, COD_ATUALIZACAO) values (1, 3, 'Ivo', 14)");
  Lumio.Recusar({.FNuvem = TNuvem::Lumio, .FRecurso = "clientes", .FStatus = 422, .FCorpo = "CPF inválido"});
  for (int tique = 0; tique < TEnviosParados::CICLOS_PARADO; ++tique) Servico.ExecutarCiclo();

  const std::string log = teste::LerArquivo(Diretorio.Arquivo("BorvanService.log"));
  const auto postsQuenda = Quenda.Contagem().Posts, postsLumio = Lumio.Contagem().Posts;
  EXPECT_EQ(Situacao(), SITUACAO_PENDENTE) << Saida;
  EXPECT_EQ(teste::LerArquivo(Diretorio.Arquivo("BorvanService.log")), log);
  EXPECT_EQ(Quenda.Contagem().Posts, postsQuenda);
  EXPECT_EQ(Lumio.Contagem().Posts, postsLumio);
  EXPECT_EQ(Linha("Lumio", "Clientes"), "Clientes: nuvem 11, banco 14: 1 pendente");
  EXPECT_NE(Saida.find("      envio parado desde "), std::string::npos) << Saida;
  EXPECT_NE(Saida.find(" (3 ciclos): CPF inválido\n"), std::string::npos) << Saida;
  EXPECT_EQ(Linha("Quenda", "Clientes"), "Clientes: nuvem 14, banco 14: em dia");

  Lumio.Normalizar();
  Servico.ExecutarCiclo();
  EXPECT_EQ(Situacao(), SITUACAO_EM_DIA) << Saida;
  EXPECT_EQ(Saida.find("envio parado"), std::string::npos) << Saida;
}

}  // namespace
}  // namespace borvan
