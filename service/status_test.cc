// The status line the host shows the administrator: when the last cycle
// ran, how many objects the clouds accepted in it, and its last error;
// before any cycle, how the start went.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/erros.h"
#include "base/utf8.h"
#include "service/envios_parados.h"
#include "service/principal_service.h"
#include "sync/sincronizador.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"
#include "tests/passos_falsos.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan {
namespace {

const TDataHora INICIO{2024, 3, 15, 10, 0, 0, 0};
const TDataHora CICLO{2024, 3, 15, 14, 3, 27, 0};

// What one stand-in step does: the objects the cloud accepted from it, and
// the error it ends with (none when empty): a cloud's refusal, or, when it
// begins with "banco: " or "log: ", the database's or the log's.
struct TPasso {
  TPasso(int AObjetos = 0, std::string AFalha = {}) : Objetos(AObjetos), Falha(std::move(AFalha)) {}
  int Objetos;
  std::string Falha;
};

class StatusTeste : public ::testing::Test {
 protected:
  StatusTeste() {
    Banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini"));
    Banco.Executar(
        "create table QUENDA (EMPRESA smallint, GRUPO_ID varchar(20), EMPRESA_ID varchar(40))");
    Banco.Executar("create table LUMIO (EMPRESA smallint, EMPRESA_ID varchar(40))");
    Banco.Executar("insert into QUENDA values (1, 'g', 'q-1')");
    Banco.Executar("insert into LUMIO values (1, 'l-1')");
    Ambiente.DefinirAgora(INICIO);
    Ambiente.DefinirNomeComputador("SERVIDOR01");
  }

  // The service with APassos as the steps of each pass.
  void UsarPassos(const std::vector<TPasso>& AQuenda, const std::vector<TPasso>& ALumio) {
    FQuenda = AQuenda;
    FLumio = ALumio;
    Passos.Quenda = FPassosFalsos.Primeiros(AQuenda.size());
    Passos.Lumio = FPassosFalsos.Primeiros(ALumio.size());
  }

  // A cycle as the host runs it, at CICLO unless told.
  std::string Ciclo(const TDataHora& AAgora = CICLO) {
    Ambiente.DefinirAgora(AAgora);
    Servico.Ciclo();
    return Servico.Status();
  }

  teste::TDiretorioTemporario Diretorio;
  teste::TAmbienteTeste Ambiente{Diretorio.Caminho()};
  teste::TBancoTeste Banco;
  TNuvemLocal Quenda{TNuvem::Quenda};
  TNuvemLocal Lumio{TNuvem::Lumio};
  TFabricaHttpMemoria Http{Quenda, Lumio};
  TPassos Passos = PassosServico();
  TBorvanSistemas Servico{Ambiente, Http, TTemporizacao{}, Passos};

 private:
  // What each stand-in step does: the objects the cloud accepted from it,
  // then its error.
  std::vector<TPasso> FQuenda;
  std::vector<TPasso> FLumio;
  teste::TPassosFalsos FPassosFalsos{[this](TSincronizador& S, int APasso, TNuvem ANuvem) {
    const TPasso& passo = (ANuvem == TNuvem::Quenda ? FQuenda : FLumio).at(APasso - 1);
    S.ContarEnviados(passo.Objetos);
    if (passo.Falha.empty()) return;
    if (passo.Falha.rfind("banco: ", 0) == 0) throw EBancoDados(passo.Falha);
    if (passo.Falha.rfind("log: ", 0) == 0) throw EArquivo(passo.Falha);
    throw ENuvem(passo.Falha);
  }};
};

TEST_F(StatusTeste, ContaOQueCadaCicloEnviouEMostraOUltimoErro) {
  const std::string recusa = "{\"erro\":\"empresa bloqueada\"}";
  struct TCaso {
    const char* Nome;
    std::vector<TPasso> Quenda;
    std::vector<TPasso> Lumio;
    std::string Status;
  };
  const TCaso casos[] = {
      {"nada mudou", {{}, {}}, {{}}, "Último ciclo 14:03:27: 0 objetos enviados"},
      {"um objeto", {{}, {1}}, {{}}, "Último ciclo 14:03:27: 1 objeto enviado"},
      {"as duas nuvens",
       {{500}, {3}},
       {{2}, {}, {7}},
       "Último ciclo 14:03:27: 512 objetos enviados"},
      // The accepted batches of the failing step count; the Lumio pass runs.
      {"falha depois de enviar",
       {{4}, {500, recusa}, {9}},
       {{2}},
       "Último ciclo 14:03:27: 506 objetos enviados; erro: " + recusa},
      {"falha sem enviar", {{}, {}, {0, recusa}}, {}, "Último ciclo 14:03:27: erro: " + recusa},
      // Two passes fail: the later error is the one shown.
      {"as duas falham",
       {{0, "primeiro"}},
       {{0, "segundo"}},
       "Último ciclo 14:03:27: erro: segundo"},
  };
  ASSERT_TRUE(Servico.Iniciar());
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    UsarPassos(caso.Quenda, caso.Lumio);
    // Each cycle counts its own objects, never the earlier cycles'.
    for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Ciclo(), caso.Status);
  }
  // An error of a cycle is not carried into the next.
  UsarPassos({{1}}, {});
  EXPECT_EQ(Ciclo(), "Último ciclo 14:03:27: 1 objeto enviado");
}

TEST_F(StatusTeste, InicioEFalhasForaDosPassos) {
  const std::string host =
      "Este serviço só pode ser instalado na mesma máquina do servidor de banco de dados - host: ";
  EXPECT_TRUE(Servico.Iniciar());
  EXPECT_EQ(Servico.Status(), "Iniciado às 10:00:00, aguardando o primeiro ciclo");
  UsarPassos({{3}}, {});

  // The database server named by a text that is not this machine's.
  Banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini"), "localhost/3050");
  EXPECT_EQ(Ciclo(), "Último ciclo 14:03:27: erro: " + host + "localhost/3050");
  TBorvanSistemas outro(Ambiente, Http);
  EXPECT_FALSE(outro.Iniciar());
  EXPECT_EQ(outro.Status(), "Falha ao iniciar às 14:03:27: " + host + "localhost/3050");

  // An error that leaves the cycle (the enrolment table is gone while the
  // list is empty, so the loader fails).
  Banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini"));
  EXPECT_EQ(Ciclo(), "Último ciclo 14:03:27: 3 objetos enviados");
  Banco.Executar("drop table LUMIO");
  TBorvanSistemas semLumio(Ambiente, Http);
  EXPECT_FALSE(semLumio.Iniciar());
  EXPECT_EQ(semLumio.Status().rfind("Falha ao iniciar às 14:03:27: ", 0), 0u) << semLumio.Status();
  EXPECT_NE(semLumio.Status().find("LUMIO"), std::string::npos) << semLumio.Status();
}

// A cloud may answer with a whole page: the line stays one line, short
// enough to read, and cut between characters.
TEST_F(StatusTeste, ErroLongoViraUmaLinhaCurta) {
  std::string pagina = "<html>\r\n<body>\n\tErro\tinterno ";
  while (pagina.size() < 1000) pagina += "ção ";
  ASSERT_TRUE(Servico.Iniciar());
  UsarPassos({{0, pagina}}, {});
  const std::string status = Ciclo();
  const std::string inicio = "Último ciclo 14:03:27: erro: <html> <body> Erro interno ção ção";
  EXPECT_EQ(status.rfind(inicio, 0), 0u) << status;
  EXPECT_EQ(status.find_first_of("\r\n\t"), std::string::npos);
  EXPECT_LT(status.size(), 260u);
  EXPECT_EQ(status.substr(status.size() - 3), "…");
  EXPECT_TRUE(EhUtf8Valido(status)) << "cut inside a character";
}

// A refused row stops its pass at the same step on every tick. The third
// tick in a row writes one warning to the system log, later ticks none; the
// tick that goes through writes one information entry with how long it
// lasted. The status line counts the stall meanwhile, and /STATUS finds its
// latest error beside the executable.
TEST_F(StatusTeste, EnvioParadoAvisaUmaVezEAVoltaUmaVez) {
  const std::string recusa = "{\"erro\":\"NCM 0000.00.00 inválido\"}";
  ASSERT_TRUE(Servico.Iniciar());
  UsarPassos({{}, {0, recusa}}, {});
  const std::vector<TDataHora> horas = {
      {2024, 3, 15, 10, 32, 5, 0}, {2024, 3, 15, 10, 32, 15, 0}, {2024, 3, 15, 10, 32, 25, 0},
      {2024, 3, 15, 10, 32, 35, 0}, {2024, 3, 15, 11, 40, 0, 0}};
  for (size_t tique = 0; tique < horas.size(); ++tique) {
    SCOPED_TRACE(tique);
    const std::string status = Ciclo(horas[tique]);
    const bool parado = tique >= 2;
    EXPECT_EQ(Ambiente.Eventos.size(), parado ? 1u : 0u);
    EXPECT_EQ(status.find("; 1 envio parado, desde 10:32 (Quenda passo empresa q-1)") != std::string::npos, parado)
        << status;
  }
  ASSERT_EQ(Ambiente.Eventos.size(), 1u);
  EXPECT_EQ(Ambiente.Eventos[0].first, "BorvanService");
  EXPECT_EQ(Ambiente.TiposEventos[0], TTipoEvento::Aviso);
  EXPECT_EQ(Ambiente.Eventos[0].second,
            "Envio parado: nuvem Quenda, empresa q-1, passo: 3 ciclos seguidos com erro desde 15/03/2024 "
            "10:32:05. Último erro: " + recusa);
  const std::vector<TEnvioParado> parados = LerEnviosParados(Ambiente);
  ASSERT_EQ(parados.size(), 1u);
  EXPECT_EQ(parados[0].Nuvem, "Quenda");
  EXPECT_EQ(parados[0].EmpresaId, "q-1");
  EXPECT_EQ(parados[0].Desde, "15/03/2024 10:32:05");
  EXPECT_EQ(parados[0].Ciclos, 5);
  EXPECT_EQ(parados[0].Erro, recusa);

  // The cloud takes the row.
  UsarPassos({{}, {1}}, {});
  EXPECT_EQ(Ciclo({2024, 3, 15, 11, 44, 30, 0}), "Último ciclo 11:44:30: 1 objeto enviado");
  ASSERT_EQ(Ambiente.Eventos.size(), 2u);
  EXPECT_EQ(Ambiente.TiposEventos[1], TTipoEvento::Informacao);
  EXPECT_EQ(Ambiente.Eventos[1].second,
            "Envio retomado: nuvem Quenda, empresa q-1, passo: parado desde 15/03/2024 10:32:05 (1 h 12 min).");
  EXPECT_TRUE(LerEnviosParados(Ambiente).empty());
  EXPECT_FALSE(Ambiente.ArquivoExiste(Diretorio.Arquivo(ARQUIVO_ENVIOS_PARADOS)));
}

// Only the same step failing three ticks in a row is a stall; the
// database's outages and the log's failures never are, however long.
TEST_F(StatusTeste, SoOMesmoPassoRecusadoTresVezesEhParada) {
  ASSERT_TRUE(Servico.Iniciar());
  struct TCaso {
    const char* Nome;
    std::vector<std::vector<TPasso>> Tiques;  // the Quenda steps of each tick
  };
  const TCaso casos[] = {
      {"passos alternados", {{{0, "a"}}, {{}, {0, "b"}}, {{0, "a"}}, {{}, {0, "b"}}}},
      {"banco fora do ar", {{{0, "banco: sem conexão"}}, {{0, "banco: sem conexão"}}, {{0, "banco: sem conexão"}},
                            {{0, "banco: sem conexão"}}}},
      {"log sem escrita", {{{0, "log: sem espaço"}}, {{0, "log: sem espaço"}}, {{0, "log: sem espaço"}}}},
      {"recusa entre quedas do banco", {{{0, "a"}}, {{0, "a"}}, {{0, "banco: sem conexão"}}, {{}}}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    for (const auto& passos : caso.Tiques) {
      UsarPassos(passos, {});
      EXPECT_EQ(Ciclo().find("parado"), std::string::npos);
    }
    EXPECT_TRUE(Ambiente.Eventos.empty()) << Ambiente.Eventos.front().second;
  }
}

}  // namespace
}  // namespace borvan
