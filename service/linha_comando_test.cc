/*
 * Tests the command-line parser against a table of argument lists, and the installer against a
 * fake service host that records each request. Each parser case puts a program path before its
 * arguments as argv[0]. The installer tests check the settings handed to the host, the text on the
 * output and error streams, and the exit status; the fake throws to stand for a failing host.
 */
#include "service/linha_comando.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/erros.h"
#include "tests/diretorio_temporario.h"

namespace borvan {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::TDiretorioTemporario;

TEST(LinhaComando, ChavesReconhecidas) {
  struct TCaso {
    std::vector<const char*> Argumentos;
    TAcaoLinhaComando Acao;
    bool Silencioso;
  };
  using A = TAcaoLinhaComando;
  // Each case gives the arguments after argv[0], the expected action and the expected SILENT flag;
  // the expected JSON flag is derived below from the arguments' text.
  const TCaso casos[] = {
      {{}, A::Executar, false},
      {{"/install"}, A::Instalar, false},
      {{"-INSTALL"}, A::Instalar, false},
      {{"/Install", "/SILENT"}, A::Instalar, true},
      {{"-SiLeNt", "-install"}, A::Instalar, true},
      {{"-uninstall"}, A::Desinstalar, false},
      {{"/uninstall", "-silent"}, A::Desinstalar, true},
      {{"/UNINSTALL", "-Silent"}, A::Desinstalar, true},
      {{"/install", "/uninstall"}, A::Instalar, false},
      // Without a switch character it is not a switch.
      {{"install"}, A::Executar, false},
      {{"uninstall", "silent"}, A::Executar, false},
      {{"/foo"}, A::Executar, false},
      {{"--install"}, A::Executar, false},
      {{"/installer"}, A::Executar, false},
      {{"/instal"}, A::Executar, false},
      {{"/", "-"}, A::Executar, false},
      {{"/silent"}, A::Executar, true},
      {{"qualquer", "/install", "coisa"}, A::Instalar, false},
      {{"/CHECK"}, A::Verificar, false},
      {{"-check"}, A::Verificar, false},
      {{"/Check", "/silent"}, A::Verificar, true},
      // The check changes nothing: given with a registration, only it runs.
      {{"/install", "-check"}, A::Verificar, false},
      {{"-CHECK", "/uninstall"}, A::Verificar, false},
      {{"check"}, A::Executar, false},
      {{"/checkup"}, A::Executar, false},
      // /STATUS reads too: it wins over a registration, the check over it.
      {{"/STATUS"}, A::Situacao, false},
      {{"-status", "/json"}, A::Situacao, false},
      {{"/install", "-Status"}, A::Situacao, false},
      {{"/status", "/check"}, A::Verificar, false},
      {{"status"}, A::Executar, false},
  };
  for (const TCaso& caso : casos) {
    // The parser starts at index 1, so this path is never read as a switch.
    std::vector<const char*> argv{"/opt/borvan/BorvanService"};
    argv.insert(argv.end(), caso.Argumentos.begin(), caso.Argumentos.end());
    std::string texto;
    // The arguments joined with spaces label every failed expectation with its case.
    for (const char* argumento : caso.Argumentos) texto += std::string(argumento) + " ";
    TLinhaComando linha = InterpretarLinhaComando(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(linha.Acao, caso.Acao) << texto;
    EXPECT_EQ(linha.Silencioso, caso.Silencioso) << texto;
    // Json is expected exactly when some argument contains lower-case "json". Only {"-status",
    // "/json"} does, so every other case checks that Json stays false.
    EXPECT_EQ(linha.Json, texto.find("json") != std::string::npos) << texto;
  }
}

// Records the requests; fails them with AFalha when it is not empty.
class TGerenciadorFalso : public THospedeiroServico {
 public:
  // The request is recorded before the throw, so a failing case still shows one install attempt.
  void Instalar(const TConfiguracaoServico& AConfiguracao) override {
    Instalados.push_back(AConfiguracao);
    if (!Falha.empty()) throw EBorvanErro(Falha);
  }
  // Only the name and the event sources of a removal are kept, which is all the tests compare.
  void Desinstalar(const TConfiguracaoServico& AConfiguracao) override {
    Desinstalados.push_back(AConfiguracao.Nome);
    OrigensDesinstaladas = AConfiguracao.OrigensEventos;
    if (!Falha.empty()) throw EBorvanErro(Falha);
  }
  // Running is not exercised by these tests; it returns 0 without touching the service.
  int Executar(TServicoHospedado&) override { return 0; }

  // Empty means every request succeeds; any other text is thrown as EBorvanErro, which
  // ExecutarInstalacao catches as a std::exception.
  std::string Falha;
  std::vector<TConfiguracaoServico> Instalados;
  std::vector<std::string> Desinstalados;
  std::vector<std::string> OrigensDesinstaladas;
};

TEST(ExecutarInstalacao, InstalaComAsConfiguracoesDoServico) {
  TGerenciadorFalso gerenciador;
  std::ostringstream saida, erro;

  // The braces fill TLinhaComando in member order, Acao then Silencioso; Json keeps its default.
  int codigo = ExecutarInstalacao({TAcaoLinhaComando::Instalar, false}, gerenciador, "/opt/borvan/BorvanService",
                                  saida, erro);

  EXPECT_EQ(codigo, 0);
  ASSERT_EQ(gerenciador.Instalados.size(), 1u);
  const TConfiguracaoServico& configuracao = gerenciador.Instalados[0];
  EXPECT_EQ(configuracao.Nome, "BorvanSistemas");
  EXPECT_EQ(configuracao.NomeExibicao, "Borvan Sistemas Ltda");
  EXPECT_EQ(configuracao.Descricao, "Envia dados do sistema Borvan para a nuvem.");
  EXPECT_EQ(configuracao.Executavel, "/opt/borvan/BorvanService");
  // The sources the service reports under: the start's and the tick's.
  EXPECT_EQ(configuracao.OrigensEventos, (std::vector<std::string>{"BorvanSistemas", "BorvanService"}));
  EXPECT_TRUE(gerenciador.Desinstalados.empty());
  // One line ended by std::endl, naming the fixed service name rather than the display name.
  EXPECT_EQ(saida.str(), "Serviço BorvanSistemas instalado.\n");
  EXPECT_EQ(erro.str(), "");
}

TEST(ExecutarInstalacao, SaidaSegundoAcaoSilencioEFalha) {
  struct TCaso {
    TLinhaComando Linha;
    std::string Falha;
    int Codigo;
    std::string Saida;
    std::string Erro;
  };
  using A = TAcaoLinhaComando;
  // Installing without SILENT and without a failure is covered above; these cases add silence,
  // removal and a thrown failure.
  const TCaso casos[] = {
      {{A::Instalar, true}, "", 0, "", ""},
      {{A::Desinstalar, false}, "", 0, "Serviço BorvanSistemas removido.\n", ""},
      {{A::Desinstalar, true}, "", 0, "", ""},
      // Failures are shown even when silent.
      {{A::Instalar, false}, "sem permissão", 1, "", "Erro ao instalar o serviço BorvanSistemas: sem permissão\n"},
      {{A::Instalar, true}, "sem permissão", 1, "", "Erro ao instalar o serviço BorvanSistemas: sem permissão\n"},
      {{A::Desinstalar, true}, "não instalado", 1, "",
       "Erro ao remover o serviço BorvanSistemas: não instalado\n"},
  };
  for (const TCaso& caso : casos) {
    // The cases have no names, so the trace gives the action's number, the silence and the failure
    // text.
    SCOPED_TRACE(std::to_string(static_cast<int>(caso.Linha.Acao)) + (caso.Linha.Silencioso ? " silent " : " ") +
                 caso.Falha);
    TGerenciadorFalso gerenciador;
    gerenciador.Falha = caso.Falha;
    std::ostringstream saida, erro;

    int codigo = ExecutarInstalacao(caso.Linha, gerenciador, "/opt/borvan/BorvanService", saida, erro);

    EXPECT_EQ(codigo, caso.Codigo);
    EXPECT_EQ(saida.str(), caso.Saida);
    EXPECT_EQ(erro.str(), caso.Erro);
    // The fake records a request even when it then throws, so these counts hold for failing cases
    // too.
    if (caso.Linha.Acao == A::Desinstalar) {
      EXPECT_EQ(gerenciador.Desinstalados, std::vector<std::string>{"BorvanSistemas"});
      EXPECT_EQ(gerenciador.OrigensDesinstaladas, (std::vector<std::string>{"BorvanSistemas", "BorvanService"}));
      EXPECT_TRUE(gerenciador.Instalados.empty());
    } else {
      EXPECT_EQ(gerenciador.Instalados.size(), 1u);
      EXPECT_TRUE(gerenciador.Desinstalados.empty());
    }
  }
}

}  // namespace
}  // namespace borvan
