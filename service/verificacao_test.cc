// BorvanService /CHECK over a throw-away database with the sample schema
// and both stand-in clouds on free loopback ports, reached through the real
// HTTP client: a healthy installation passes, each fault is named with what
// to do, and the check writes nothing anywhere.
#include "service/verificacao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plataforma.h"
#include "service/principal_service.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"
#include "tests/nuvem_teste.h"
#include "tests/sistema_teste.h"
#include "tools/nuvem_local/http_nuvem.h"

namespace borvan {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;

// A loopback port nobody listens on: a cloud that is down.
int PortaFechada() {
  // Binds a listener so the system picks a free loopback port, then closes it; what Escutar left
  // in porta is returned, a port where nothing answers any more.
  int porta = 0;
  teste::soquete::Fechar(teste::soquete::Escutar(porta));
  return porta;
}

class VerificacaoTeste : public ::testing::Test {
 public:
  // Members are built in declaration order, so Diretorio exists before Ambiente takes its path,
  // and HttpReal exists before Http wraps *HttpReal; reordering the fields would hand them unbuilt
  // objects.
  VerificacaoTeste()
      : Ambiente(Diretorio.Caminho()),
        Quenda(TNuvem::Quenda),
        Lumio(TNuvem::Lumio),
        HttpReal(CriarFabricaHttp()),
        Http(*HttpReal) {
    // The host check quotes these in its report, lowercased in the name's case ("servidor01"), so
    // the expectations below depend on both values.
    Ambiente.DefinirNomeComputador("SERVIDOR01");
    Ambiente.DefinirIPLocal("10.1.2.3");
    Banco.CriarEsquema(BORVAN_ESQUEMA_EXEMPLO);
    // One company in each cloud table: company 1 with id "emp-7" in group "grupo-3" for QUENDA,
    // company 1 with "lum-7" for LUMIO; the report lines and the GET paths checked below come from
    // these rows.
    Banco.Executar("insert into QUENDA values (1, 'grupo-3', 'emp-7')");
    Banco.Executar("insert into LUMIO values (1, 'lum-7')");
    // ConnectionDefs.ini is written into the temporary directory, beside where the check looks for
    // it.
    Banco.GravarDefinicao(Ini());
    // Requests are recorded so ConferirQueNadaFoiGravado can count the GETs and spot any POST.
    Quenda.GravarRequisicoes(true);
    Lumio.GravarRequisicoes(true);
    // Each cloud's requests go to its local server, while the report still names the cloud's own
    // base URL, as the healthy test expects.
    Http.Desviar(TNuvem::Quenda, Quenda.UrlBase());
    Http.Desviar(TNuvem::Lumio, Lumio.UrlBase());
  }

  std::string Ini() const { return Diretorio.Arquivo("ConnectionDefs.ini"); }
  std::string ArquivoLog() const { return Diretorio.Arquivo("BorvanService.log"); }

  // The report is kept in Saida so Linha, PrimeiraFalha and the failure messages can read it after
  // the call; the return value is the exit code.
  int Verificar(const TOpcoesVerificacao& AOpcoes = {}) {
    std::ostringstream saida;
    const int codigo = ExecutarVerificacao(Ambiente, Http, saida, AOpcoes);
    Saida = saida.str();
    return codigo;
  }

  // The report's line of AItem ("[OK]    Conexão com o banco: ..."), with
  // its "O que fazer" line when it has one; empty when there is none.
  std::string Linha(const std::string& AItem) const {
    // Every verdict takes 7 columns and a blank; the report ends in a
    // line break.
    for (size_t comeco = 0; comeco < Saida.size();) {
      size_t fim = Saida.find('\n', comeco);
      if (fim == std::string::npos) break;
      // The item must start at column 8 and be followed by ": ", so an item that is only the
      // beginning of another item's name does not match.
      if (Saida.compare(comeco, 1, "[") == 0 &&
          Saida.compare(comeco + 8, AItem.size() + 2, AItem + ": ") == 0) {
        // The advice line is indented by eight blanks; when it follows, the returned text runs to
        // the end of that line as well.
        if (Saida.compare(fim + 1, 19, "        O que fazer") == 0) fim = Saida.find('\n', fim + 1);
        return Saida.substr(comeco, fim - comeco);
      }
      comeco = fim + 1;
    }
    return "";
  }

  // What the check may do to the world: one GET per cloud at most, no
  // POST, and no line in the log (whose content, when there is one, stays
  // as it was).
  void ConferirQueNadaFoiGravado(const std::string& ALogAntes) {
    // The check does at most one GET per cloud, so any second request or any other method means it
    // did more than look.
    for (const teste::TNuvemTeste* nuvem : {&Quenda, &Lumio}) {
      const auto pedidos = nuvem->Requisicoes();
      EXPECT_LE(pedidos.size(), 1u) << Saida;
      for (const auto& pedido : pedidos) EXPECT_EQ(pedido.Metodo, "GET") << pedido.Caminho;
    }
    const std::filesystem::path log = std::filesystem::u8path(ArquivoLog());
    // An empty ALogAntes means there was no log before the run, so none may exist after; in the
    // Log failure case the path is a directory, is_regular_file is false and no content is
    // compared.
    if (ALogAntes.empty()) {
      EXPECT_FALSE(std::filesystem::exists(log)) << "the check created the log";
    } else if (std::filesystem::is_regular_file(log)) {
      EXPECT_EQ(LerArquivo(ArquivoLog()), ALogAntes);
    }
  }

  teste::TDiretorioTemporario Diretorio;
  teste::TAmbienteTeste Ambiente;
  teste::TBancoTeste Banco;
  teste::TNuvemTeste Quenda;
  teste::TNuvemTeste Lumio;
  std::unique_ptr<TFabricaHttp> HttpReal;
  TFabricaHttpDesvio Http;
  std::string Saida;
};

// The fixture as built is a healthy installation: exit 0, no failure, no warning, and the closing
// line saying the service can run.
TEST_F(VerificacaoTeste, InstalacaoSaudavelPodeRodar) {
  EXPECT_EQ(Verificar(), 0) << Saida;
  EXPECT_EQ(Saida.find("[FALHA]"), std::string::npos) << Saida;
  EXPECT_EQ(PrimeiraFalha(Saida).Linha, "");
  EXPECT_EQ(Saida.find("[AVISO]"), std::string::npos) << Saida;
  EXPECT_NE(Saida.find("Resultado: o serviço pode rodar.\n"), std::string::npos) << Saida;

  EXPECT_NE(Linha("Conexão com o banco").find("Firebird 3."), std::string::npos) << Saida;
  // "localhost" counts as the loopback, and the line shows what it was compared against: the name
  // and address set in the constructor.
  EXPECT_NE(
      Linha("Servidor do banco nesta máquina")
          .find("\"localhost\" é o loopback (esta máquina: nome \"servidor01\", endereço \"10.1.2.3\")"),
      std::string::npos)
      << Saida;
  EXPECT_NE(Linha("Empresas Quenda").find("1: 1 → \"emp-7\" (grupo \"grupo-3\")"), std::string::npos)
      << Saida;
  EXPECT_NE(Linha("Empresas Lumio").find("1: 1 → \"lum-7\""), std::string::npos) << Saida;

  // Every entity of each pass, by name; the dated ones also prepare their
  // first-load text.
  for (const char* item :
       {"Instruções Produtos → Quenda", "Instruções Clientes → Quenda",
        "Instruções Condições de pagamento → Quenda", "Instruções Formas de pagamento → Quenda",
        "Instruções Operações fiscais → Quenda", "Instruções Clientes → Lumio",
        "Instruções Situações tributárias ICMS → Lumio", "Instruções Situações tributárias PIS → Lumio",
        "Instruções Situações tributárias COFINS → Lumio", "Instruções Operações fiscais → Lumio",
        "Instruções Formas de pagamento → Lumio", "Instruções Condições de pagamento → Lumio",
        "Instruções Representantes → Lumio", "Instruções NCM/IBPT → Lumio", "Instruções Produtos → Lumio",
        "Instruções Unidades comerciais de produto → Lumio"}) {
    // Every entity without dates prepares 3 statements; the exact "[OK]" prefix with the item name
    // also confirms the alignment Linha relies on.
    EXPECT_NE(Linha(item).find("[OK]    " + std::string(item) + ": 3 preparadas"), std::string::npos) << item;
  }
  // The dated entities prepare a fourth text for their first load, so they show 4; Opções shows a
  // single statement.
  EXPECT_NE(Linha("Instruções Contas a receber → Quenda").find("4 preparadas"), std::string::npos) << Saida;
  EXPECT_NE(Linha("Instruções Vendas → Quenda").find("4 preparadas"), std::string::npos) << Saida;
  EXPECT_NE(Linha("Instruções Opções → Lumio").find("1 preparada"), std::string::npos) << Saida;
  EXPECT_NE(Linha("Índice de NCM_IBPT").find("IX_NCM_IBPT_ATU começa por (EMPRESA, COD_ATUALIZACAO)"),
            std::string::npos)
      << Saida;

  // The mark of the first company's first entity of each pass.
  EXPECT_NE(
      Linha("Nuvem Quenda")
          .find("https://api.quenda.com.br/api/, GET produtos/maxCodAtualizacao/empresa/emp-7: 200 OK em "),
      std::string::npos)
      << Saida;
  // Each pass's first entity differs: produtos for Quenda, clientes for Lumio, each asked with its
  // own company id.
  EXPECT_NE(Linha("Nuvem Lumio").find("GET clientes/maxCodAtualizacao/empresa/lum-7: 200 OK em "),
            std::string::npos)
      << Saida;
  // Exactly one GET reached Quenda, and it carried the bearer token built into the service.
  ASSERT_EQ(Quenda.Requisicoes().size(), 1u);
  EXPECT_EQ(Quenda.Requisicoes()[0].Cabecalho("Authorization"), std::string("Bearer ") + TOKEN_BORVAN);
  // A fresh directory has no log; the check only reports that it could be created, and the next
  // line proves it was not.
  EXPECT_NE(Linha("Log").find("ainda não existe; o diretório permite criá-lo"), std::string::npos) << Saida;
  ConferirQueNadaFoiGravado("");
}

// Each case breaks one thing and expects exit 1, a FALHA line for its item holding every fragment,
// and PrimeiraFalha giving back the report's first failure with its advice exactly as printed.
TEST_F(VerificacaoTeste, CadaFalhaDizOQueFazerEImpedeORodar) {
  using TPassoCaso = std::function<void(VerificacaoTeste&, TOpcoesVerificacao&)>;
  // Preparar may change the fixture or the options for this run; Desfazer undoes changes to the
  // database, which, unlike the ini file and the clouds, the loop does not reset.
  struct TCaso {
    const char* Nome;
    TPassoCaso Preparar;
    const char* Item;
    std::vector<std::string> Trechos;  // in the item's FALHA line or its "O que fazer"
    // Gives the next case the healthy database back.
    TPassoCaso Desfazer = {};
  };
  const TCaso casos[] = {
      {"sem ConnectionDefs.ini",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) { ::unlink(T.Ini().c_str()); },
       "ConnectionDefs.ini",
       {"não encontrado: ", "ConnectionDefs.ini.example"}},
      {"sem a chave Database",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // A [Borvan] section that has DriverID and Server but no Database key.
         GravarArquivo(T.Ini(), "[Borvan]\nDriverID=FB\nServer=localhost\n");
       },
       "ConnectionDefs.ini",
       {"has no Database", "ConnectionDefs.ini"}},
      {"o servidor recusa o login",
       [](VerificacaoTeste& T, TOpcoesVerificacao& AOpcoes) {
         // The connection is built from the same ini but with a wrong password, so the login
         // itself is what fails; T is captured by reference and outlives the call.
         AOpcoes.CriarConexao = [&T](TAmbiente& AAmbiente) {
           return std::make_unique<TConexao>(AAmbiente, T.Ini(), "Borvan", "sysdba", "nao-e-a-senha");
         };
       },
       "Conexão com o banco",
       {"localhost:", "password", "senha"}},
      {"Server com porta",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) { T.Banco.GravarDefinicao(T.Ini(), "LocalHost/3050"); },
       "Servidor do banco nesta máquina",
       {"mesma máquina do servidor de banco de dados - host: localhost/3050",
        "nome \"servidor01\", endereço \"10.1.2.3\""}},
      {"Server é outra máquina",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) { T.Banco.GravarDefinicao(T.Ini(), "127.0.0.2"); },
       "Servidor do banco nesta máquina",
       {"host: 127.0.0.2", "Server localhost, 127.0.0.1, \"servidor01\" ou \"10.1.2.3\""}},
      {"coluna que falta",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // The Lumio Representantes statements name this column, so preparing them fails and the
         // report says the Lumio pass stops there.
         T.Banco.Executar("alter table REPRESENTANTES drop EMAIL");
       },
       "Instruções Representantes → Lumio",
       {"envio: ", "EMAIL", "o passo Lumio para em Representantes"},
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         T.Banco.Executar("alter table REPRESENTANTES add EMAIL varchar(100)");
       }},
      {"tabela de empresas que falta",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) { T.Banco.Executar("drop table LUMIO"); },
       "Empresas Lumio",
       {"LUMIO", "Table unknown", "select EMPRESA,       EMPRESA_ID  from LUMIO"},
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // Rebuilt with the sample's columns and row so the following cases see company 1 enrolled
         // again.
         T.Banco.Executar("create table LUMIO (EMPRESA smallint not null, EMPRESA_ID varchar(40))");
         T.Banco.Executar("insert into LUMIO values (1, 'lum-7')");
       }},
      {"nuvem fora do ar",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // A port that was just closed: the connection is refused, reported as no answer with a
         // hint about the proxy.
         T.Http.Desviar(TNuvem::Lumio, "http://127.0.0.1:" + std::to_string(PortaFechada()) + "/api/");
       },
       "Nuvem Lumio",
       {"sem resposta", "REST request failed: ", "proxy"}},
      {"nuvem que não fala TLS",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // https aimed at the plain-HTTP server's own port, so the TLS handshake fails.
         T.Http.Desviar(TNuvem::Quenda, "https://127.0.0.1:" + std::to_string(T.Quenda.Porta()) + "/api/");
       },
       "Nuvem Quenda",
       {"sem resposta", "REST request failed: ", "TLS"}},
      {"token recusado",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // The mark path answers 401 with a message; the report quotes it and says the token is
         // fixed in the executable.
         T.Quenda.Responder("produtos/maxCodAtualizacao", 401, "token inválido");
       },
       "Nuvem Quenda",
       {"401 Unauthorized", "a nuvem recusou o token: token inválido", "fixo no executável"}},
      {"log que não aceita linhas",
       [](VerificacaoTeste& T, TOpcoesVerificacao&) {
         // A directory with the log's name cannot be appended to as a regular file.
         std::filesystem::create_directory(std::filesystem::u8path(T.ArquivoLog()));
       },
       "Log",
       {"BorvanService.log", "arquivo comum"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    VerificacaoTeste& T = *this;
    // Each case starts from the healthy installation.
    Banco.GravarDefinicao(Ini());
    Http.Desviar(TNuvem::Quenda, Quenda.UrlBase());
    Http.Desviar(TNuvem::Lumio, Lumio.UrlBase());
    Quenda.RestaurarRespostas();
    Quenda.Limpar();
    Lumio.Limpar();
    ::unlink(ArquivoLog().c_str());
    ::rmdir(ArquivoLog().c_str());
    const std::string log = "10:00:00 - INFO: linha do serviço\r\n";
    // Outside the Log case an existing log line with a CR LF ending is written first, so the check
    // must leave a real log byte for byte as it was.
    if (std::string(caso.Item) != "Log") GravarArquivo(ArquivoLog(), log);

    TOpcoesVerificacao opcoes;
    caso.Preparar(T, opcoes);
    EXPECT_EQ(Verificar(opcoes), 1) << Saida;
    const std::string linha = Linha(caso.Item);
    // rfind with position 0 only matches at the start, so this asserts the line begins with the
    // FALHA verdict.
    EXPECT_EQ(linha.rfind("[FALHA] ", 0), 0u) << Saida;
    for (const std::string& trecho : caso.Trechos)
      EXPECT_NE(linha.find(trecho), std::string::npos) << trecho << "\n" << Saida;
    EXPECT_NE(Saida.find("Resultado: o serviço NÃO pode rodar: "), std::string::npos) << Saida;
    // What the installer tells of it: the first failure, with its advice,
    // as the report printed them.
    const TPrimeiraFalha falha = PrimeiraFalha(Saida);
    EXPECT_FALSE(falha.OQueFazer.empty()) << Saida;
    // The report prints the failure, then on the next line eight blanks and "O que fazer: ";
    // rebuilding that text from PrimeiraFalha's two fields and finding it at the first FALHA
    // proves it took the first failure and cut both parts where the report does.
    const size_t posicao = Saida.find("[FALHA] " + falha.Linha + "\n        O que fazer: " + falha.OQueFazer + "\n");
    EXPECT_NE(posicao, std::string::npos) << Saida;
    EXPECT_EQ(posicao, Saida.find("[FALHA]")) << Saida;
    ConferirQueNadaFoiGravado(log);
    if (caso.Desfazer) caso.Desfazer(T, opcoes);
  }
}

TEST_F(VerificacaoTeste, IndiceQueFaltaEAvisoComOCreateIndex) {
  // A missing index is only a warning: the service still runs, just reading the whole table each
  // cycle.
  Banco.Executar("drop index IX_NCM_IBPT_ATU");
  EXPECT_EQ(Verificar(), 0) << Saida;
  const std::string linha = Linha("Índice de NCM_IBPT");
  EXPECT_EQ(linha.rfind("[AVISO] ", 0), 0u) << Saida;
  EXPECT_NE(linha.find("cada ciclo lê a tabela inteira"), std::string::npos) << Saida;
  // The suggested name is IX_, the table name and _AT.
  const std::string create = "create index IX_NCM_IBPT_AT on NCM_IBPT (EMPRESA, COD_ATUALIZACAO);";
  ASSERT_NE(linha.find(create), std::string::npos) << Saida;
  EXPECT_NE(Saida.find("Resultado: o serviço pode rodar (1 aviso).\n"), std::string::npos) << Saida;
  ConferirQueNadaFoiGravado("");

  // What the report tells the administrator to run is what the check wants.
  Banco.Executar(create.substr(0, create.size() - 1));
  EXPECT_EQ(Verificar(), 0) << Saida;
  EXPECT_NE(Linha("Índice de NCM_IBPT").find("[OK]    Índice de NCM_IBPT: IX_NCM_IBPT_AT começa por"),
            std::string::npos)
      << Saida;
  // The longest table name still makes a name Firebird takes.
  Banco.Executar("drop index IX_SIT_TRIB_COFINS_ATU");
  Verificar();
  EXPECT_NE(Linha("Índice de SITUACAO_TRIBUTARIA_COFINS")
                .find("create index IX_SITUACAO_TRIBUTARIA_COFIN_AT on SITUACAO_TRIBUTARIA_COFINS"),
            std::string::npos)
      << Saida;
  Banco.Executar(
      "create index IX_SITUACAO_TRIBUTARIA_COFIN_AT on SITUACAO_TRIBUTARIA_COFINS (EMPRESA, "
      "COD_ATUALIZACAO)");
}

TEST_F(VerificacaoTeste, EmpresasEstranhasEMarcadorSaoAvisos) {
  // A back-office table wider than the sample's, with what a hand-edited
  // enrolment can hold.
  Banco.Executar("drop table LUMIO");
  // An integer column can hold 40000, which the sample's smallint could not.
  Banco.Executar("create table LUMIO (EMPRESA integer, EMPRESA_ID varchar(40))");
  // The rows give one warning each: 40000 out of range, company 2 with a null id, company 1 twice,
  // and id "lum-7" twice.
  for (const char* valores : {"1, 'lum-7'", "40000, 'lum-9'", "2, null", "3, 'lum-7'", "1, 'lum-8'"})
    Banco.Executar(std::string("insert into LUMIO values (") + valores + ")");
  // An empty file with this name beside the executable turns on the developer marker, which points
  // both clouds at localhost.
  GravarArquivo(Diretorio.Arquivo("Eh.Programador"), "");

  EXPECT_EQ(Verificar(), 0) << Saida;
  for (const char* aviso : {
           "[AVISO] Empresas Lumio: a empresa 40000 (\"lum-9\") está fora de -32768..32767",
           "[AVISO] Empresas Lumio: a empresa 2 está sem EMPRESA_ID",
           "[AVISO] Empresas Lumio: a empresa 1 aparece 2 vezes",
           "[AVISO] Empresas Lumio: o id \"lum-7\" aparece 2 vezes",
           "[AVISO] Marcador de desenvolvedor: ligado: as nuvens são http://localhost:8090/api/ e "
           "http://localhost:8091/api/",
       }) {
    EXPECT_NE(Saida.find(aviso), std::string::npos) << aviso << "\n" << Saida;
  }
  // With the marker the report names the localhost URL, yet the request still reaches the
  // redirected server, since the routing is by cloud, and gets 200.
  EXPECT_NE(Linha("Nuvem Lumio")
                .find("http://localhost:8091/api/, GET clientes/maxCodAtualizacao/empresa/lum-7: 200"),
            std::string::npos)
      << Saida;
  // Five warnings: the four from the companies and one from the marker.
  EXPECT_NE(Saida.find("Resultado: o serviço pode rodar (5 avisos).\n"), std::string::npos) << Saida;
  ConferirQueNadaFoiGravado("");
}

}  // namespace
}  // namespace borvan
