/*
 * Tests the ConnectionDefs.ini reader and updater through table-driven gtest suites. TLerDefinicao
 * writes each case's content into a temporary ConnectionDefs.ini, or leaves the file missing, and
 * reads section Borvan with TDefinicaoConexao::Ler. It then either compares every field or checks
 * that the EBorvanErro message names the file and each listed text. TAtualizarSecao gives
 * AtualizarSecaoIni fixed Server and Database values, demands the exact rewritten text or nullopt,
 * and reads the result back with Interpretar. Two more tests cover values that would add a line,
 * and a TConexao that reads the file again on each Servidor call.
 */
#include <gtest/gtest.h>

#include <optional>

#include "db/conexao.h"
#include "db/ini.h"
#include "base/erros.h"
#include "tests/ambiente_teste.h"
#include "tests/diretorio_temporario.h"

namespace borvan {
namespace {

using teste::GravarArquivo;
using teste::TDiretorioTemporario;

// An empty Erro means the case must read successfully and match Esperada; otherwise Esperada is
// unused.
struct TCasoDefinicao {
  const char* Nome;
  std::optional<std::string> Conteudo;  // no file when absent
  // Expected definition, or the texts the error must mention besides the
  // file path.
  TDefinicaoConexao Esperada;
  std::vector<std::string> Erro;
};

// CrLfBrancosComentariosECaixa combines the mark, CRLF, comments, spacing and case. The Server in
// [Outra] and the commented Server are ignored, and the CharacterSet of the later [Depois] section
// is not taken, so UTF8 is expected.
const TCasoDefinicao KCasos[] = {
    {"Completa",
     "[Borvan]\nDriverID=FB\nServer=localhost\nDatabase=/var/lib/firebird/3.0/data/borvan.fdb\n"
     "CharacterSet=WIN1252\n",
     {"FB", "localhost", "/var/lib/firebird/3.0/data/borvan.fdb", "WIN1252"},
     {}},
    {"CrLfBrancosComentariosECaixa",
     "\xEF\xBB\xBF; definitions\r\n# other comment\r\n[Outra]\r\nServer=errado\r\n\r\n"
     "  [ borvan ]  \r\n  driverid = FB \r\n;Server=comentado\r\nSERVER= srv01/3051 \r\n"
     "database = C:\\Dados\\BORVAN.FDB\r\n[Depois]\r\nCharacterSet=WIN1252\r\n",
     {"FB", "srv01/3051", "C:\\Dados\\BORVAN.FDB", "UTF8"},
     {}},
    {"PrimeiraOcorrenciaVale",
     "[Borvan]\nDriverID=FB\nServer=primeiro\nServer=segundo\nDatabase=/x.fdb\nCharacterSet=\n",
     {"FB", "primeiro", "/x.fdb", "UTF8"},
     {}},
    {"ArquivoAusente", std::nullopt, {}, {"not found"}},
    {"SecaoAusente", "[Outra]\nDriverID=FB\nServer=h\nDatabase=/x.fdb\n", {}, {"[Borvan]"}},
    {"SemDriverID", "[Borvan]\nServer=h\nDatabase=/x.fdb\n", {}, {"[Borvan]", "DriverID"}},
    {"SemServer", "[Borvan]\nDriverID=FB\nDatabase=/x.fdb\n", {}, {"[Borvan]", "Server"}},
    {"ServerVazio", "[Borvan]\nDriverID=FB\nServer=\nDatabase=/x.fdb\n", {}, {"Server"}},
    {"SemDatabase", "[Borvan]\nDriverID=FB\nServer=h\n", {}, {"[Borvan]", "Database"}},
    {"ChaveSoEmOutraSecao", "[Borvan]\nDriverID=FB\nServer=h\n[X]\nDatabase=/x.fdb\n", {},
     {"Database"}},
    {"OutroDriver", "[Borvan]\nDriverID=MSSQL\nServer=h\nDatabase=/x.fdb\n", {},
     {"MSSQL", "FB"}},
};

// gtest prints the parameter through this overload, so failures show the case name.
void PrintTo(const TCasoDefinicao& ACaso, std::ostream* ASaida) { *ASaida << ACaso.Nome; }

class TLerDefinicao : public testing::TestWithParam<TCasoDefinicao> {};

TEST_P(TLerDefinicao, LeOuExplicaOQueFalta) {
  const TCasoDefinicao& caso = GetParam();
  TDiretorioTemporario diretorio;
  // Each case gets its own directory, so a case without content really has no file.
  const std::string arquivo = diretorio.Arquivo("ConnectionDefs.ini");
  if (caso.Conteudo) GravarArquivo(arquivo, *caso.Conteudo);

  if (caso.Erro.empty()) {
    const TDefinicaoConexao lida = TDefinicaoConexao::Ler(teste::TAmbienteTeste::Real(), arquivo, "Borvan");
    EXPECT_EQ(lida.DriverID, caso.Esperada.DriverID);
    EXPECT_EQ(lida.Server, caso.Esperada.Server);
    EXPECT_EQ(lida.Database, caso.Esperada.Database);
    EXPECT_EQ(lida.CharacterSet, caso.Esperada.CharacterSet);
    // TextoConexao must join exactly the expected Server and Database.
    EXPECT_EQ(lida.TextoConexao(), caso.Esperada.Server + ":" + caso.Esperada.Database);
    return;
  }
  try {
    TDefinicaoConexao::Ler(teste::TAmbienteTeste::Real(), arquivo, "Borvan");
    // Reached only when Ler returns instead of throwing.
    FAIL() << "no error";
  } catch (const EBorvanErro& e) {
    const std::string mensagem = e.what();
    // Every message must name the file path in addition to the case's own texts.
    EXPECT_NE(mensagem.find(arquivo), std::string::npos) << mensagem;
    for (const std::string& parte : caso.Erro) {
      EXPECT_NE(mensagem.find(parte), std::string::npos) << mensagem << " lacks " << parte;
    }
  }
}

// Test names come from Nome, so each must be unique and made only of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Casos, TLerDefinicao, testing::ValuesIn(KCasos),
                         [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

// What the installer writes: Server and Database set, everything else of
// the administrator's file as it was, and the service reads back exactly
// what was set.
struct TCasoAtualizacao {
  const char* Nome;
  std::string Antes;
  std::optional<std::string> Depois;  // nullopt: nothing to rewrite
};

// ArquivoVazio expects CRLF because an empty text chooses it. JaComOsValores gives nullopt because
// keys match without case and values match once trimmed. ChaveAusenteNoFimDaSecao places Database
// after ";fim" but before the blank line, keeping the mark. SecaoAusenteSemFimDeLinha first ends
// "Server=x" with "\n".
const TCasoAtualizacao KAtualizacoes[] = {
    {"ArquivoVazio", "", "[Borvan]\r\nServer=srv\r\nDatabase=C:\\Dados\\Ação.fdb\r\n"},
    {"JaComOsValores",
     "[borvan]\r\nDriverID=FB\r\n SERVER = srv \r\ndatabase=C:\\Dados\\Ação.fdb\r\n",
     std::nullopt},
    {"SoOServidorMuda",
     "; admin's note\n[Borvan]\nDriverID=FB\nServer=antigo\nDatabase=C:\\Dados\\Ação.fdb\nCharacterSet=WIN1252\n",
     "; admin's note\n[Borvan]\nDriverID=FB\nServer=srv\nDatabase=C:\\Dados\\Ação.fdb\nCharacterSet=WIN1252\n"},
    {"ChaveAusenteNoFimDaSecao",
     "\xEF\xBB\xBF[Borvan]\r\nDriverID=FB\r\nServer=srv\r\n;fim\r\n\r\n[Outra]\r\nDatabase=outro.fdb\r\n",
     "\xEF\xBB\xBF[Borvan]\r\nDriverID=FB\r\nServer=srv\r\n;fim\r\nDatabase=C:\\Dados\\Ação.fdb\r\n\r\n"
     "[Outra]\r\nDatabase=outro.fdb\r\n"},
    {"SecaoAusenteSemFimDeLinha", "[Outra]\nServer=x",
     "[Outra]\nServer=x\n[Borvan]\nServer=srv\nDatabase=C:\\Dados\\Ação.fdb\n"},
    {"PrimeiraOcorrenciaMuda",
     "[Borvan]\nServer=a\nServer=b\n[Borvan]\nDatabase=d\n",
     "[Borvan]\nServer=srv\nServer=b\n[Borvan]\nDatabase=C:\\Dados\\Ação.fdb\n"},
};

void PrintTo(const TCasoAtualizacao& ACaso, std::ostream* ASaida) { *ASaida << ACaso.Nome; }

class TAtualizarSecao : public testing::TestWithParam<TCasoAtualizacao> {};

TEST_P(TAtualizarSecao, MudaSoOsValoresDados) {
  const TCasoAtualizacao& caso = GetParam();
  const auto depois =
      AtualizarSecaoIni(caso.Antes, "Borvan", {{"Server", "srv"}, {"Database", "C:\\Dados\\Ação.fdb"}});
  // ASSERT stops here on a mismatch, so the read-back never runs on a wrong text.
  ASSERT_EQ(depois, caso.Depois);
  // A DriverID after everything counts only where the text has none.
  const TDefinicaoConexao lida = TDefinicaoConexao::Interpretar(
      depois.value_or(caso.Antes) + "\n[Borvan]\nDriverID=FB\n", "x.ini", "Borvan");
  EXPECT_EQ(lida.Server, "srv");
  EXPECT_EQ(lida.Database, "C:\\Dados\\Ação.fdb");
}

INSTANTIATE_TEST_SUITE_P(Casos, TAtualizarSecao, testing::ValuesIn(KAtualizacoes),
                         [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

TEST(AtualizarSecaoIni, ValorQueFariaOutraLinhaEhRecusado) {
  // Covers a CRLF that would add a second Server line, an embedded NUL kept by the length-3
  // constructor, and a bare LF.
  for (const std::string& valor :
       {std::string("C:\\a.fdb\r\nServer=outro"), std::string("a\0b", 3), std::string("a\nb")})
    EXPECT_THROW(AtualizarSecaoIni("[Borvan]\n", "Borvan", {{"Database", valor}}), EBorvanErro);
}

// The definition is configured outside the program and may change while the
// service runs: every use reads the file again.
TEST(TConexaoServidor, LeODefinicaoACadaVez) {
  TDiretorioTemporario diretorio;
  const std::string arquivo = diretorio.Arquivo("ConnectionDefs.ini");
  TConexao conexao(teste::TAmbienteTeste::Real(), arquivo, "Borvan", "sysdba", "quillfern");
  // No file exists yet, so the first call throws.
  EXPECT_THROW(conexao.Servidor(), EBorvanErro);

  GravarArquivo(arquivo, "[Borvan]\nDriverID=FB\nServer=SRV-Loja\nDatabase=/x.fdb\n");
  // The file appears only after TConexao was built, and the next call still finds it.
  EXPECT_EQ(conexao.Servidor(), "SRV-Loja");
  GravarArquivo(arquivo, "[Borvan]\nDriverID=FB\nServer=outro/3051\nDatabase=/x.fdb\n");
  // Rewriting the file changes the result without a new TConexao.
  EXPECT_EQ(conexao.Servidor(), "outro/3051");
  // Asking for the server must leave the connection unopened.
  EXPECT_FALSE(conexao.Aberta());
}

}  // namespace
}  // namespace borvan
