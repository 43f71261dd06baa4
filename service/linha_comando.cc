/*
 * Turns the program's arguments into one action plus the SILENT and JSON flags, builds the fixed
 * service registration, and carries out an install or removal through the service host.
 * InterpretarLinhaComando only records which switches appeared, then picks the action by a fixed
 * precedence, so argument order never matters. ExecutarInstalacao takes the resulting line, builds
 * the settings with ConfiguracaoServico and reports the outcome on the two streams.
 */
#include "service/linha_comando.h"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "service/principal_service.h"

namespace borvan {
namespace {

// Whole-string match ignoring letter case, comparing upper-cased character pairs until either
// string ends. For "installer" against "INSTALL" the loop stops at B's terminator with i = 7 while
// A has 9 characters, so the final test fails; "instal" fails because B still has its last 'L'.
bool IguaisSemCaixa(const std::string& A, const char* B) {
  size_t i = 0;
  // The unsigned char casts on the comparison keep std::toupper defined for bytes above 127, such
  // as accented letters in UTF-8.
  for (; i < A.size() && B[i] != '\0'; ++i)
    if (std::toupper(static_cast<unsigned char>(A[i])) != std::toupper(static_cast<unsigned char>(B[i])))
      return false;
  return i == A.size() && B[i] == '\0';
}

}  // namespace

TLinhaComando InterpretarLinhaComando(int argc, const char* const* argv) {
  bool instalar = false;
  bool desinstalar = false;
  bool silencioso = false;
  bool verificar = false;
  bool situacao = false;
  bool json = false;
  // Index 0 is the program path and is skipped. Each switch only sets its flag, so repeats are
  // harmless; the action is chosen after the loop.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string argumento = argv[i];
    // Bare words and an empty argument are ignored. "--install" passes this test but keeps a
    // leading '-' in the key, so it matches no name.
    if (argumento.empty() || (argumento[0] != '/' && argumento[0] != '-')) continue;
    // For "/" or "-" alone the key is empty, and IguaisSemCaixa rejects it against every name.
    std::string chave = argumento.substr(1);
    if (IguaisSemCaixa(chave, "INSTALL"))
      instalar = true;
    else if (IguaisSemCaixa(chave, "UNINSTALL"))
      desinstalar = true;
    else if (IguaisSemCaixa(chave, "SILENT"))
      silencioso = true;
    else if (IguaisSemCaixa(chave, "CHECK"))
      verificar = true;
    else if (IguaisSemCaixa(chave, "STATUS"))
      situacao = true;
    else if (IguaisSemCaixa(chave, "JSON"))
      json = true;
  }
  TLinhaComando linha;
  linha.Silencioso = silencioso;
  linha.Json = json;
  // Precedence is CHECK, STATUS, INSTALL, UNINSTALL; with none of them Acao keeps its default
  // Executar. So "/install /uninstall" installs and "/install -check" only checks.
  if (verificar)
    linha.Acao = TAcaoLinhaComando::Verificar;
  else if (situacao)
    linha.Acao = TAcaoLinhaComando::Situacao;
  else if (instalar)
    linha.Acao = TAcaoLinhaComando::Instalar;
  else if (desinstalar)
    linha.Acao = TAcaoLinhaComando::Desinstalar;
  return linha;
}

TConfiguracaoServico ConfiguracaoServico(const std::string& AExecutavel) {
  TConfiguracaoServico configuracao;
  configuracao.Nome = "BorvanSistemas";
  configuracao.NomeExibicao = "Borvan Sistemas Ltda";
  configuracao.Descricao = "Envia dados do sistema Borvan para a nuvem.";
  configuracao.Executavel = AExecutavel;
  configuracao.OrigensEventos = {KOrigemEventoPartida, KOrigemEventoCiclo};
  return configuracao;
}

int ExecutarInstalacao(const TLinhaComando& ALinha, THospedeiroServico& AGerenciador,
                       const std::string& AExecutavel, std::ostream& ASaida, std::ostream& AErro) {
  // This throw sits outside the try below, so a wrong action escapes as std::invalid_argument
  // instead of becoming exit status 1.
  if (ALinha.Acao != TAcaoLinhaComando::Instalar && ALinha.Acao != TAcaoLinhaComando::Desinstalar)
    throw std::invalid_argument("ExecutarInstalacao: nem INSTALL nem UNINSTALL");
  bool instalar = ALinha.Acao == TAcaoLinhaComando::Instalar;
  TConfiguracaoServico configuracao = ConfiguracaoServico(AExecutavel);
  try {
    if (instalar)
      AGerenciador.Instalar(configuracao);
    else
      AGerenciador.Desinstalar(configuracao);
  } catch (const std::exception& AErroOcorrido) {
    // SILENT does not hide this line; only std::exception failures from the host are reported this
    // way.
    AErro << (instalar ? "Erro ao instalar o serviço " : "Erro ao remover o serviço ") << configuracao.Nome
          << ": " << AErroOcorrido.what() << std::endl;
    return 1;
  }
  // Written only after the host call returned, so a failed request never prints the success line.
  if (!ALinha.Silencioso)
    ASaida << "Serviço " << configuracao.Nome << (instalar ? " instalado." : " removido.") << std::endl;
  return 0;
}

}  // namespace borvan
