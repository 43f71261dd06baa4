#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/erros.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/texto_windows.h"
#include "support/utilidades.h"
#include "tests/windows/teste_windows.h"

namespace borvan {
namespace {

namespace fs = std::filesystem;
using teste::TDiretorioTemporario;

// The executable in a directory whose name is not ASCII, started from
// another current directory, finds its log, its connection definitions and
// the developer marker there.
TEST(AmbienteWindows, ArquivosAoLadoDoExecutavelEmCaminhoNaoAscii) {
  TDiretorioTemporario raiz("Serviços");
  const fs::path diretorio = raiz.CaminhoFs() / L"Borvan Ação";
  fs::create_directories(diretorio);
  fs::copy_file(teste::ExecutavelDoTeste(), diretorio / L"BorvanService.exe");
  teste::GravarArquivo(diretorio / L"ConnectionDefs.ini",
                       "[Borvan]\r\nDriverID=FB\r\nServer=localhost\r\nDatabase=C:\\Dados\\Borvan.fdb\r\n");
  teste::GravarArquivo(diretorio / L"Eh.Programador", "");

  const auto filho = teste::ExecutarFilho(diretorio / L"BorvanService.exe", L"--ambiente-filho");
  ASSERT_EQ(filho.CodigoSaida, 0u) << filho.Saida;
  const std::string esperado = Utf8(diretorio.wstring());
  EXPECT_NE(filho.Saida.find("diretorio=" + esperado + "\n"), std::string::npos) << filho.Saida;
  EXPECT_NE(filho.Saida.find("log=" + esperado + "\\BorvanService.log\n"), std::string::npos) << filho.Saida;
  EXPECT_NE(filho.Saida.find("database=C:\\Dados\\Borvan.fdb\n"), std::string::npos) << filho.Saida;
  EXPECT_NE(filho.Saida.find("programador=1\n"), std::string::npos) << filho.Saida;
  EXPECT_NE(filho.Saida.find("versao=1.0.4.0\n"), std::string::npos) << filho.Saida;

  // UTF-8 without a byte-order mark, CR LF.
  const std::string log = teste::LerCompartilhado(diretorio / L"BorvanService.log");
  ASSERT_GE(log.size(), 11u);
  EXPECT_EQ(log.substr(8), " - INFO: Versão: teste çã\r\n");
}

TEST(AmbienteWindows, VersaoDoProprioRecursoDeVersao) {
  auto ambiente = CriarAmbiente();
  const auto versao = ambiente->VersaoExecutavel();
  ASSERT_TRUE(versao.has_value());
  EXPECT_EQ(*versao, (std::array<uint16_t, 4>{1, 0, 4, 0}));
  EXPECT_EQ(TVersaoAplicativo::Execute(*ambiente), "1.0.4.0");
}

TEST(AmbienteWindows, LogAbertoPorOutroFalhaNomeandoOArquivo) {
  TDiretorioTemporario diretorio("Log Ç");
  auto ambiente = CriarAmbiente();
  const std::string log = diretorio.Arquivo("BorvanService.log");
  ambiente->AcrescentarExclusivo(log, "primeira\r\n");

  {
    // Another opener that shares nothing but reading, as an editor would.
    THandle outro = HandleArquivo(::CreateFileW((diretorio.CaminhoFs() / L"BorvanService.log").c_str(), GENERIC_READ,
                                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(outro);
    try {
      ambiente->AcrescentarExclusivo(log, "segunda\r\n");
      FAIL() << "a gravação com o arquivo aberto por outro deveria falhar";
    } catch (const EBorvanErro& erro) {
      EXPECT_NE(std::string(erro.what()).find("\"" + log + "\""), std::string::npos) << erro.what();
    }
  }
  // Once the other handle is gone, appending works again; nothing of the
  // failed write is there.
  ambiente->AcrescentarExclusivo(log, "terceira\r\n");
  EXPECT_EQ(*ambiente->LerArquivo(log), "primeira\r\nterceira\r\n");
}

TEST(AmbienteWindows, OperacoesDeArquivoComNomesNaoAscii) {
  TDiretorioTemporario diretorio("Arquivos ÿ");
  auto ambiente = CriarAmbiente();
  const std::string origem = diretorio.Arquivo("Relatório.log");
  const std::string destino = diretorio.Arquivo("Relatório.old");

  EXPECT_FALSE(ambiente->ArquivoExiste(origem));
  EXPECT_FALSE(ambiente->TamanhoArquivo(origem).has_value());
  EXPECT_FALSE(ambiente->LerArquivo(origem).has_value());
  EXPECT_THROW(ambiente->ExcluirArquivo(origem), EBorvanErro);

  ambiente->AcrescentarExclusivo(origem, "nova");
  teste::GravarArquivo(diretorio.CaminhoFs() / L"Relatório.old", "antiga e maior");
  ambiente->CopiarArquivo(origem, destino);
  EXPECT_EQ(*ambiente->LerArquivo(destino), "nova");
  EXPECT_EQ(*ambiente->TamanhoArquivo(origem), 4);
  ambiente->ExcluirArquivo(origem);
  EXPECT_FALSE(ambiente->ArquivoExiste(origem));
  EXPECT_TRUE(ambiente->ArquivoExiste(destino));
}

TEST(AmbienteWindows, MinusculasAlemDoAscii) {
  auto ambiente = CriarAmbiente();
  const struct {
    std::string Entrada, Esperado;
  } casos[] = {
      {"LOCALHOST", "localhost"},
      {"SERVIDOR-ÁÉÍÓÚ-ÇÃÕ", "servidor-áéíóú-çãõ"},
      {"ΩMEGA-ЖУК", "ωmega-жук"},
      {"127.0.0.1", "127.0.0.1"},
      {"", ""},
      // Bytes that are not UTF-8 pass unchanged, the letters around them
      // are still lowered.
      {"AB\xFF" "CD\xC3", "ab\xFF" "cd\xC3"},
  };
  for (const auto& caso : casos) EXPECT_EQ(ambiente->Minusculas(caso.Entrada), caso.Esperado) << caso.Entrada;
}

TEST(AmbienteWindows, IdentidadeDaMaquina) {
  auto ambiente = CriarAmbiente();
  const std::string nome = ambiente->NomeComputador();
  EXPECT_FALSE(nome.empty());
  EXPECT_LE(Utf16(nome).size(), 15u);
  const std::string ip = ambiente->IPLocal();
  if (!ip.empty()) {
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;
  }
}

}  // namespace
}  // namespace borvan
