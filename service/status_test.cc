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
// the error it ends with (none when empty).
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

  // A cycle as the host runs it, at CICLO.
  std::string Ciclo() {
    Ambiente.DefinirAgora(CICLO);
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
    if (!passo.Falha.empty()) throw EBorvanErro(passo.Falha);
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
      {"falha sem enviar", {{0, recusa}}, {}, "Último ciclo 14:03:27: erro: " + recusa},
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

}  // namespace
}  // namespace borvan
