// The Windows host: the service control manager starts the process, calls
// ServiceMain on a thread of its own and sends control requests to the
// handler on the dispatcher's thread. ServiceMain runs the start sequence
// and the cycles; the handler only signals it.
#include <windows.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "base/erros.h"
#include "platform/eventos_windows.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/servico_windows.h"
#include "platform/texto_windows.h"

namespace borvan {
namespace {

const wchar_t* const KDependencias = L"FirebirdServerDefaultInstance\0";  // the literal adds the list's final NUL
const wchar_t* const KChaveServicos = L"SYSTEM\\CurrentControlSet\\Services\\";

// How long the manager is told to wait between two signs of progress in a
// pending state; a pulse keeps those signs coming while a start sequence
// or the last cycle runs.
constexpr DWORD KDicaEsperaMs = 30000;
constexpr auto KPulso = std::chrono::seconds(5);

EBorvanErro ErroSistema(const std::string& AAcao, DWORD ACodigo) {
  return EBorvanErro(AAcao + ": " + MensagemSistema(ACodigo));
}

// What ServiceMain and the control handler share. The status is reported
// from both threads, so it lives under a lock.
class TEstadoServico {
 public:
  explicit TEstadoServico(TServicoHospedado& AServico) : Servico(AServico) {
    FStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    FStatus.dwCurrentState = SERVICE_STOPPED;
  }

  TServicoHospedado& Servico;
  SERVICE_STATUS_HANDLE Handle = nullptr;
  THandle Parada;  // set by a stop or shutdown request
  int CodigoSaida = 1;

  void Informar(DWORD AEstado, DWORD ACodigoServico = 0) {
    std::lock_guard<std::mutex> guarda(FTrava);
    FStatus.dwCurrentState = AEstado;
    const bool pendente = AEstado == SERVICE_START_PENDING || AEstado == SERVICE_STOP_PENDING;
    // Nothing is accepted while starting or stopping; pause and continue
    // change only the reported state, the cycles go on.
    FStatus.dwControlsAccepted =
        pendente || AEstado == SERVICE_STOPPED
            ? 0
            : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PAUSE_CONTINUE;
    FStatus.dwWin32ExitCode = ACodigoServico != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    FStatus.dwServiceSpecificExitCode = ACodigoServico;
    FStatus.dwCheckPoint = pendente ? 1 : 0;
    FStatus.dwWaitHint = pendente ? KDicaEsperaMs : 0;
    ::SetServiceStatus(Handle, &FStatus);
  }

  // A sign of progress, only while a pending state lasts.
  void Pulsar() {
    std::lock_guard<std::mutex> guarda(FTrava);
    if (FStatus.dwCurrentState != SERVICE_START_PENDING && FStatus.dwCurrentState != SERVICE_STOP_PENDING) return;
    ++FStatus.dwCheckPoint;
    ::SetServiceStatus(Handle, &FStatus);
  }

  DWORD Estado() {
    std::lock_guard<std::mutex> guarda(FTrava);
    return FStatus.dwCurrentState;
  }

  // Reports RUNNING or PAUSED when the state was AEsperado.
  void Trocar(DWORD AEsperado, DWORD ANovo) {
    if (Estado() == AEsperado) Informar(ANovo);
  }

 private:
  std::mutex FTrava;
  SERVICE_STATUS FStatus{};
};

// Calls Pulsar every few seconds until destroyed.
class TPulso {
 public:
  explicit TPulso(TEstadoServico& AEstado)
      : FLinha([this, &AEstado] {
          std::unique_lock<std::mutex> trava(FTrava);
          while (!FFim) {
            if (!FSinal.wait_for(trava, KPulso, [this] { return FFim; })) AEstado.Pulsar();
          }
        }) {}
  ~TPulso() {
    {
      std::lock_guard<std::mutex> guarda(FTrava);
      FFim = true;
    }
    FSinal.notify_all();
    FLinha.join();
  }
  TPulso(const TPulso&) = delete;
  TPulso& operator=(const TPulso&) = delete;

 private:
  std::mutex FTrava;
  std::condition_variable FSinal;
  bool FFim = false;
  std::thread FLinha;  // last: starts once the rest is ready
};

// ServiceMain has no context argument: the one service of this process.
TEstadoServico* GEstado = nullptr;

DWORD WINAPI Controlar(DWORD AControle, DWORD, void*, void* AContexto) {
  auto* estado = static_cast<TEstadoServico*>(AContexto);
  switch (AControle) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // The running cycle is finished first; ServiceMain reports STOPPED.
      estado->Informar(SERVICE_STOP_PENDING);
      ::SetEvent(estado->Parada.Valor());
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      estado->Trocar(SERVICE_RUNNING, SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      estado->Trocar(SERVICE_PAUSED, SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD AQuantidade, wchar_t** AArgumentos) {
  TEstadoServico& estado = *GEstado;
  const wchar_t* nome = AQuantidade > 0 && AArgumentos != nullptr ? AArgumentos[0] : L"";
  estado.Handle = ::RegisterServiceCtrlHandlerExW(nome, &Controlar, &estado);
  if (estado.Handle == nullptr) return;  // nobody to report to

  {
    TPulso pulso(estado);
    estado.Informar(SERVICE_START_PENDING);
    if (!estado.Servico.Iniciar()) {
      estado.CodigoSaida = 1;
    } else {
      estado.Informar(SERVICE_RUNNING);
      const TTemporizacao tempo = estado.Servico.Temporizacao();
      long ciclos = 0;
      while (::WaitForSingleObject(estado.Parada.Valor(), static_cast<DWORD>(tempo.IntervaloMs)) == WAIT_TIMEOUT) {
        estado.Servico.Ciclo();
        if (tempo.CiclosMaximos > 0 && ++ciclos >= tempo.CiclosMaximos) break;
      }
      estado.CodigoSaida = 0;
    }
  }
  // After STOPPED the process may end at any moment: nothing runs after it.
  estado.Informar(SERVICE_STOPPED, estado.CodigoSaida == 0 ? 0 : static_cast<DWORD>(estado.CodigoSaida));
}

// The executable as the service's command line: absolute, and quoted so a
// path with blanks is not read as a program and its arguments.
std::wstring LinhaComando(const std::string& AExecutavel) {
  const bool unidade = AExecutavel.size() > 2 && AExecutavel[1] == ':' &&
                       (AExecutavel[2] == '\\' || AExecutavel[2] == '/');
  const bool rede = AExecutavel.rfind("\\\\", 0) == 0;
  if (!unidade && !rede) throw EBorvanErro("O caminho do executável não é absoluto: " + AExecutavel);
  if (AExecutavel.find('"') != std::string::npos)
    throw EBorvanErro("O caminho do executável contém aspas: " + AExecutavel);
  return L"\"" + Utf16(AExecutavel) + L"\"";
}

class THospedeiroWindows : public THospedeiroServico {
 public:
  // What the program prints (INSTALL, UNINSTALL, CHECK) is UTF-8: the
  // console shows it as such while the program runs, and gets its own code
  // page back when the program ends.
  THospedeiroWindows() : FCodigoConsole(::GetConsoleOutputCP()) {
    if (FCodigoConsole != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~THospedeiroWindows() override {
    if (FCodigoConsole != 0) ::SetConsoleOutputCP(FCodigoConsole);
  }
  THospedeiroWindows(const THospedeiroWindows&) = delete;
  THospedeiroWindows& operator=(const THospedeiroWindows&) = delete;

  int Executar(TServicoHospedado& AServico) override {
    TEstadoServico estado(AServico);
    estado.Parada = THandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!estado.Parada) throw ErroSistema("CreateEventW", ::GetLastError());
    GEstado = &estado;
    // An own-process service's name in the table is not checked.
    wchar_t nenhum[] = L"";
    SERVICE_TABLE_ENTRYW tabela[] = {{nenhum, &ServiceMain}, {nullptr, nullptr}};
    const BOOL conectado = ::StartServiceCtrlDispatcherW(tabela);
    const DWORD erro = ::GetLastError();
    GEstado = nullptr;
    if (conectado) return estado.CodigoSaida;
    if (erro == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      std::cerr << "Este programa é um serviço do Windows e deve ser iniciado pelo gerenciador de serviços "
                   "(service control manager): registre-o com /INSTALL e inicie-o com \"net start\"."
                << std::endl;
      return 2;
    }
    std::cerr << "Não foi possível conectar ao gerenciador de serviços: " << MensagemSistema(erro) << std::endl;
    return 1;
  }

  void Instalar(const TConfiguracaoServico& AConfiguracao) override {
    const std::wstring nome = Utf16(AConfiguracao.Nome);
    const std::wstring comando = LinhaComando(AConfiguracao.Executavel);
    // The event sources first: rewriting them is harmless when the
    // service turns out to be registered already.
    for (const std::string& origem : AConfiguracao.OrigensEventos)
      RegistrarOrigemEventos(origem, AConfiguracao.Executavel);
    TServicoScm gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    // No account: the local system account.
    TServicoScm servico(::CreateServiceW(gerenciador.Valor(), nome.c_str(), Utf16(AConfiguracao.NomeExibicao).c_str(),
                                         SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                         SERVICE_ERROR_NORMAL, comando.c_str(), nullptr, nullptr, KDependencias,
                                         nullptr, nullptr));
    if (!servico) throw ErroSistema("Não foi possível criar o serviço " + AConfiguracao.Nome, ::GetLastError());

    // The description is written straight into the service's key; a key
    // that cannot be opened leaves the service without one, silently.
    HKEY chave = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(KChaveServicos) + nome).c_str(), 0, KEY_READ | KEY_WRITE,
                        &chave) == ERROR_SUCCESS) {
      TChaveRegistro dono(chave);
      const std::wstring descricao = Utf16(AConfiguracao.Descricao);
      ::RegSetValueExW(chave, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(descricao.c_str()),
                       static_cast<DWORD>((descricao.size() + 1) * sizeof(wchar_t)));
    }
  }

  void Desinstalar(const TConfiguracaoServico& AConfiguracao) override {
    const std::string& nome = AConfiguracao.Nome;
    // Gone with the service, or left over from an earlier one.
    for (const std::string& origem : AConfiguracao.OrigensEventos) RemoverOrigemEventos(origem);
    TServicoScm gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT);
    TServicoScm servico(
        ::OpenServiceW(gerenciador.Valor(), Utf16(nome).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!servico) {
      const DWORD erro = ::GetLastError();
      if (erro == ERROR_SERVICE_DOES_NOT_EXIST) throw EBorvanErro("O serviço " + nome + " não está instalado.");
      throw ErroSistema("Não foi possível abrir o serviço " + nome, erro);
    }
    // A service that takes longer to stop is still removed, once it stops.
    PararEEsperar(servico.Valor());
    if (!::DeleteService(servico.Valor()))
      throw ErroSistema("Não foi possível remover o serviço " + nome, ::GetLastError());
  }

 private:
  // The console's output code page when the program started; 0 without a
  // console (a service).
  const UINT FCodigoConsole;
};

}  // namespace

std::unique_ptr<THospedeiroServico> CriarHospedeiro(TAmbiente&) { return std::make_unique<THospedeiroWindows>(); }

}  // namespace borvan
