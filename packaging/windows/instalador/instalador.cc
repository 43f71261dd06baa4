// BorvanInstalador.dll: the installer's helper, an NSIS plugin. What the
// installer cannot do well in its own language is done here: the service
// control manager (stop and wait as "net stop" does, start and wait for the
// outcome), ConnectionDefs.ini read and rewritten as UTF-8 with the
// administrator's other lines kept, the service's executable run hidden
// with its output captured (the /CHECK report), and the installer's own
// log, UTF-8 as the service's is.
//
// Each function takes its arguments from the NSIS stack, first argument
// on top, and pushes its results (the last one pushed is popped first).
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/ambiente.h"
#include "base/data_hora.h"
#include "base/erros.h"
#include "db/ini.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/processo_windows.h"
#include "platform/servico_windows.h"
#include "platform/texto_windows.h"
#include "service/verificacao.h"

namespace borvan {
namespace {

// NSIS's stack of strings, as its plugin interface lays it out.
struct TItemPilha {
  TItemPilha* Proximo;
  wchar_t Texto[1];
};

class TPilha {
 public:
  TPilha(TItemPilha** ATopo, int ATamanho) : FTopo(ATopo), FTamanho(ATamanho) {}

  std::wstring Tirar() {
    if (FTopo == nullptr || *FTopo == nullptr) return L"";
    TItemPilha* topo = *FTopo;
    std::wstring texto(topo->Texto);
    *FTopo = topo->Proximo;
    ::GlobalFree(topo);
    return texto;
  }
  std::string TirarUtf8() { return Utf8(Tirar()); }

  // Cut to what an NSIS variable holds.
  void Por(const std::string& ATexto) {
    const std::wstring texto = Utf16(ATexto);
    auto* item = static_cast<TItemPilha*>(
        ::GlobalAlloc(GPTR, sizeof(TItemPilha) + static_cast<size_t>(FTamanho) * sizeof(wchar_t)));
    if (item == nullptr) return;
    ::lstrcpynW(item->Texto, texto.c_str(), FTamanho);
    item->Proximo = *FTopo;
    *FTopo = item;
  }

 private:
  TItemPilha** FTopo;
  int FTamanho;
};

// The platform's file operations: reading, and appending to the log.
TAmbiente& Ambiente() {
  static const std::unique_ptr<TAmbiente> ambiente = CriarAmbiente();
  return *ambiente;
}

std::optional<std::string> LerArquivo(const std::string& ACaminho) {
  try {
    return Ambiente().LerArquivo(ACaminho);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Written beside, then put in place, so a failure never leaves half a file.
void GravarArquivo(const std::string& ACaminho, const std::string& AConteudo) {
  const std::string temporario = ACaminho + ".novo";
  {
    const THandle arquivo = HandleArquivo(::CreateFileW(Utf16(temporario).c_str(), GENERIC_WRITE, 0, nullptr,
                                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo)
      throw EBorvanErro("Não foi possível criar " + temporario + ": " + MensagemSistema(::GetLastError()));
    DWORD escritos = 0;
    if (!::WriteFile(arquivo.Valor(), AConteudo.data(), static_cast<DWORD>(AConteudo.size()), &escritos, nullptr) ||
        escritos != AConteudo.size())
      throw EBorvanErro("Não foi possível gravar " + temporario + ": " + MensagemSistema(::GetLastError()));
    ::FlushFileBuffers(arquivo.Valor());
  }
  if (!::MoveFileExW(Utf16(temporario).c_str(), Utf16(ACaminho).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD erro = ::GetLastError();
    ::DeleteFileW(Utf16(temporario).c_str());
    throw EBorvanErro("Não foi possível gravar " + ACaminho + ": " + MensagemSistema(erro));
  }
}

void Acrescentar(const std::string& ACaminho, const std::string& ADados) {
  Ambiente().AcrescentarExclusivo(ACaminho, ADados);
}

// "dd/mm/aaaa hh:mm:ss", the start of each line of the installer's log.
std::string Agora() {
  const TDataHora agora = Ambiente().Agora();
  return FormatarPartes("%02d/%02d/%04d", agora.Dia, agora.Mes, agora.Ano) + " " + TextoHora(agora);
}

// The section [Borvan] of the example, without its comments: a new
// ConnectionDefs.ini starts from it.
std::string SecaoDoExemplo(const std::string& AExemplo) {
  std::string secao;
  size_t inicio = 0;
  while (inicio < AExemplo.size()) {
    size_t fim = AExemplo.find('\n', inicio);
    if (fim == std::string::npos) fim = AExemplo.size();
    std::string linha = AExemplo.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (!linha.empty() && linha[0] != ';' && linha[0] != '#') secao += linha + "\r\n";
    inicio = fim + 1;
  }
  return secao;
}

std::string Aparado(const std::string& ATexto) {
  const size_t inicio = ATexto.find_first_not_of(" \t");
  if (inicio == std::string::npos) return "";
  return ATexto.substr(inicio, ATexto.find_last_not_of(" \t") + 1 - inicio);
}

TServicoScm AbrirServico(const std::string& ANome, DWORD AAcesso) {
  const TServicoScm gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT);
  return TServicoScm(::OpenServiceW(gerenciador.Valor(), Utf16(ANome).c_str(), AAcesso));
}

// Runs AFuncao; an error goes onto the stack as "erro: <message>".
template <class F>
void Protegido(TPilha& APilha, F AFuncao) {
  try {
    AFuncao();
  } catch (const std::exception& erro) {
    APilha.Por(std::string("erro: ") + erro.what());
  }
}

}  // namespace
}  // namespace borvan

using borvan::TItemPilha;
using borvan::TPilha;

#define BORVAN_PLUGIN(NOME)                                                                                 \
  extern "C" __declspec(dllexport) void NOME(HWND, int ATamanho, wchar_t*, TItemPilha** ATopo, void*) {    \
    TPilha pilha(ATopo, ATamanho);                                                                          \
    NOME##Corpo(pilha);                                                                                     \
  }

namespace borvan {
namespace {

// EstadoServico NOME → "ausente", "parado", "executando" or "pendente".
void EstadoServicoCorpo(TPilha& APilha) {
  const std::string nome = APilha.TirarUtf8();
  Protegido(APilha, [&] {
    const TServicoScm servico = AbrirServico(nome, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!servico || !::QueryServiceStatus(servico.Valor(), &status)) {
      APilha.Por("ausente");
      return;
    }
    APilha.Por(status.dwCurrentState == SERVICE_STOPPED   ? "parado"
               : status.dwCurrentState == SERVICE_RUNNING ? "executando"
                                                          : "pendente");
  });
}

// PararServico NOME → "ok" (stopped, or not there) or "erro: ...".
void PararServicoCorpo(TPilha& APilha) {
  const std::string nome = APilha.TirarUtf8();
  Protegido(APilha, [&] {
    const TServicoScm servico = AbrirServico(nome, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!servico || PararEEsperar(servico.Valor())) {
      APilha.Por("ok");
      return;
    }
    APilha.Por("erro: o serviço " + nome + " não parou");
  });
}

// IniciarServico NOME → "ok" once it runs, or "erro: ..." when it could not
// be started or stopped while starting.
void IniciarServicoCorpo(TPilha& APilha) {
  const std::string nome = APilha.TirarUtf8();
  Protegido(APilha, [&] {
    const TServicoScm servico = AbrirServico(nome, SERVICE_START | SERVICE_QUERY_STATUS);
    if (!servico) throw EBorvanErro("o serviço " + nome + " não está registrado");
    if (!::StartServiceW(servico.Valor(), 0, nullptr) && ::GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
      throw EBorvanErro(MensagemSistema(::GetLastError()));
    // As "net start" does: waited for while it shows progress.
    SERVICE_STATUS status{};
    DWORD pontoAnterior = 0;
    ULONGLONG ultimoProgresso = ::GetTickCount64();
    for (;;) {
      if (!::QueryServiceStatus(servico.Valor(), &status)) throw EBorvanErro(MensagemSistema(::GetLastError()));
      if (status.dwCurrentState != SERVICE_START_PENDING) break;
      if (status.dwCheckPoint != pontoAnterior) {
        pontoAnterior = status.dwCheckPoint;
        ultimoProgresso = ::GetTickCount64();
      } else if (::GetTickCount64() - ultimoProgresso > (status.dwWaitHint > 10000 ? status.dwWaitHint : 10000)) {
        throw EBorvanErro("o serviço não terminou de iniciar");
      }
      ::Sleep(200);
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
      APilha.Por("ok");
      return;
    }
    throw EBorvanErro("o serviço parou ao iniciar (código de saída " + std::to_string(status.dwWin32ExitCode) +
                      ", código do serviço " + std::to_string(status.dwServiceSpecificExitCode) +
                      "); o motivo está no BorvanService.log");
  });
}

// LerConexao INI → Server, then Database (popped in that order); empty
// when the file or the value is not there.
void LerConexaoCorpo(TPilha& APilha) {
  const std::string ini = APilha.TirarUtf8();
  std::string servidor, banco;
  if (const auto texto = LerArquivo(ini)) {
    try {
      // Read as the service reads it; keys after the file's own count only
      // where it has none, and what else is wrong is /CHECK's to report.
      const TDefinicaoConexao definicao = TDefinicaoConexao::Interpretar(
          *texto + "\n[Borvan]\nDriverID=FB\nServer=-\nDatabase=-\n", ini, "Borvan");
      if (definicao.Server != "-") servidor = definicao.Server;
      if (definicao.Database != "-") banco = definicao.Database;
    } catch (const std::exception&) {
    }
  }
  APilha.Por(banco);
  APilha.Por(servidor);
}

// GravarConexao INI EXEMPLO SERVIDOR BANCO → "gravado", "mantido" (the
// file already held these values) or "erro: ...". A new file is the
// example's section with these values.
void GravarConexaoCorpo(TPilha& APilha) {
  const std::string ini = APilha.TirarUtf8();
  const std::string exemplo = APilha.TirarUtf8();
  const std::string servidor = Aparado(APilha.TirarUtf8());
  const std::string banco = Aparado(APilha.TirarUtf8());
  Protegido(APilha, [&] {
    if (servidor.empty() || banco.empty()) throw EBorvanErro("informe o servidor e o banco de dados");
    const std::optional<std::string> atual = LerArquivo(ini);
    if (!atual) {
      const auto textoExemplo = LerArquivo(exemplo);
      if (!textoExemplo) throw EBorvanErro("o modelo " + exemplo + " não foi encontrado");
      const std::string secao = SecaoDoExemplo(*textoExemplo);
      // Written even when the example already held these values.
      GravarArquivo(ini, AtualizarSecaoIni(secao, "Borvan", {{"Server", servidor}, {"Database", banco}})
                             .value_or(secao));
      APilha.Por("gravado");
      return;
    }
    const auto novo = AtualizarSecaoIni(*atual, "Borvan", {{"Server", servidor}, {"Database", banco}});
    if (!novo) {
      APilha.Por("mantido");
      return;
    }
    GravarArquivo(ini, *novo);
    APilha.Por("gravado");
  });
}

// Executar EXE ARGUMENTOS LOG RELATORIO → the exit code of EXE run with
// ARGUMENTOS (hidden, its output captured), then the first failure of its
// /CHECK report (or, failing without one, its last line) and what to do
// about it (popped in that order). The output is added to the log LOG and,
// unless RELATORIO is empty, goes to RELATORIO as it came (UTF-8).
void ExecutarCorpo(TPilha& APilha) {
  const std::string executavel = APilha.TirarUtf8();
  const std::string argumentos = APilha.TirarUtf8();
  const std::string log = APilha.TirarUtf8();
  const std::string relatorio = APilha.TirarUtf8();
  std::string saida;
  DWORD codigo = 1;
  try {
    const TSaidaProcesso processo = ExecutarCapturando(L"\"" + Utf16(executavel) + L"\" " + Utf16(argumentos));
    saida = processo.Saida;
    codigo = processo.CodigoSaida;
  } catch (const std::exception& erro) {
    saida = std::string(erro.what()) + "\r\n";
  }
  TPrimeiraFalha falha = PrimeiraFalha(saida);
  if (codigo != 0 && falha.Linha.empty()) {
    // Not a report at all (the program could not run): its last line.
    const size_t fim = saida.find_last_not_of("\r\n ");
    if (fim == std::string::npos) {
      falha.Linha = "código de saída " + std::to_string(codigo);
    } else {
      const size_t quebra = saida.find_last_of('\n', fim);
      const size_t inicio = quebra == std::string::npos ? 0 : quebra + 1;
      falha.Linha = saida.substr(inicio, fim + 1 - inicio);
    }
  }
  try {
    if (!relatorio.empty()) GravarArquivo(relatorio, saida);
    Acrescentar(log, Agora() + " " + executavel + " " + argumentos + " (código de saída " + std::to_string(codigo) +
                         ")" + (saida.empty() ? "" : ":") + "\r\n" + saida);
  } catch (const std::exception&) {
    // The outcome still goes back to the installer.
  }
  APilha.Por(falha.OQueFazer);
  APilha.Por(falha.Linha);
  APilha.Por(std::to_string(codigo));
}

// MostrarTexto JANELA ARQUIVO: the UTF-8 text of ARQUIVO into the edit
// control JANELA (a number, as NSIS gives window handles).
void MostrarTextoCorpo(TPilha& APilha) {
  const auto janela = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::stoll("0" + APilha.TirarUtf8())));
  const std::string arquivo = APilha.TirarUtf8();
  std::wstring texto;
  for (const wchar_t c : Utf16(LerArquivo(arquivo).value_or(""))) {
    // The edit control breaks lines only at CR LF.
    if (c == L'\n' && (texto.empty() || texto.back() != L'\r')) texto += L'\r';
    texto += c;
  }
  ::SetWindowTextW(janela, texto.c_str());
}

// OpcaoLinhaComando NOME → "1" or "0", then the value (popped in that
// order) of the installer's argument NOME=VALUE, the name without letter
// case. Arguments are split as Windows splits them, so a value may be
// quoted and may hold "/" (a server's port, a Linux path).
void OpcaoLinhaComandoCorpo(TPilha& APilha) {
  const std::wstring nome = Utf16(APilha.TirarUtf8()) + L"=";
  int quantidade = 0;
  wchar_t** argumentos = ::CommandLineToArgvW(::GetCommandLineW(), &quantidade);
  std::optional<std::wstring> valor;
  for (int i = 1; argumentos != nullptr && i < quantidade && !valor; ++i) {
    const std::wstring argumento = argumentos[i];
    if (argumento.size() >= nome.size() &&
        ::CompareStringOrdinal(argumento.c_str(), static_cast<int>(nome.size()), nome.c_str(),
                               static_cast<int>(nome.size()), TRUE) == CSTR_EQUAL)
      valor = argumento.substr(nome.size());
  }
  if (argumentos != nullptr) ::LocalFree(argumentos);
  APilha.Por(Utf8(valor.value_or(L"")));
  APilha.Por(valor ? "1" : "0");
}

// Registrar LOG TEXTO: one dated line in the installer's log.
void RegistrarCorpo(TPilha& APilha) {
  const std::string log = APilha.TirarUtf8();
  const std::string texto = APilha.TirarUtf8();
  try {
    Acrescentar(log, Agora() + " " + texto + "\r\n");
  } catch (const std::exception&) {
    // A log that cannot be written must not stop the installation.
  }
}

}  // namespace
}  // namespace borvan

using namespace borvan;

BORVAN_PLUGIN(EstadoServico)
BORVAN_PLUGIN(PararServico)
BORVAN_PLUGIN(IniciarServico)
BORVAN_PLUGIN(LerConexao)
BORVAN_PLUGIN(GravarConexao)
BORVAN_PLUGIN(Executar)
BORVAN_PLUGIN(MostrarTexto)
BORVAN_PLUGIN(Registrar)
BORVAN_PLUGIN(OpcaoLinhaComando)
