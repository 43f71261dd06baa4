/*
 * Tests the Windows host in two ways. Instalar and Desinstalar are checked by reading the registry
 * directly. A fixture copies the test executable, registers the copy as a service and drives it
 * through the service control manager, reading the lines "iniciar", "ciclo-inicio" and "ciclo-fim"
 * from eventos.txt in the copy's directory. Every registration is paired with a
 * TRegistroTemporario that uninstalls on destruction, so a failed assertion still leaves no
 * service behind.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/erros.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/texto_windows.h"
#include "tests/windows/teste_windows.h"

namespace borvan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Deleter for TScm; closes handles from OpenSCManagerW and OpenServiceW.
struct TFecharScm {
  void operator()(SC_HANDLE AHandle) const { ::CloseServiceHandle(AHandle); }
};
using TScm = TPosse<SC_HANDLE, TFecharScm>;

// A service name of this test alone, so parallel runs never meet.
std::string NomeUnico(const std::string& ABase) {
  // Process id plus a per-process counter, e.g. "BorvanTesteRegistro4120_0", then
  // "BorvanTesteRegistro4120_1".
  static int contador = 0;
  return ABase + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(contador++);
}

// Event sources of the test's own, after the service's name.
TConfiguracaoServico Configuracao(const std::string& ANome, const std::string& AExecutavel = "") {
  // Fields in order: name, display name, description, executable, event sources. For name "X" the
  // sources are "XPartida" and "XCiclo"; the empty default executable is enough for Desinstalar,
  // which reads only the name and sources.
  return TConfiguracaoServico{ANome, "Borvan Sistemas Ltda (teste)", "Envia dados do sistema Borvan para a nuvem.",
                              AExecutavel, {ANome + "Partida", ANome + "Ciclo"}};
}

// A key under HKLM\SYSTEM\CurrentControlSet\Services; an empty owner
// when it is absent.
TChaveRegistro ChaveServicos(const std::string& ACaminho) {
  HKEY chave = nullptr;
  const std::wstring caminho = L"SYSTEM\\CurrentControlSet\\Services\\" + Utf16(ACaminho);
  // A default-constructed owner stands for "absent"; the tests use its boolean test for existence.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, caminho.c_str(), 0, KEY_READ, &chave) != ERROR_SUCCESS) return {};
  return TChaveRegistro(chave);
}
TChaveRegistro ChaveServico(const std::string& ANome) { return ChaveServicos(ANome); }
// An event source's key under the Application log.
TChaveRegistro ChaveOrigem(const std::string& AOrigem) {
  // For example "EventLog\Application\XPartida".
  return ChaveServicos("EventLog\\Application\\" + AOrigem);
}

// A text value (REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ) with its NULs, as
// stored; "(ausente)" when there is none.
std::wstring ValorTexto(HKEY AChave, const wchar_t* ANome) {
  DWORD tipo = 0;
  DWORD tamanho = 0;
  // The first query passes no buffer and only learns the type and the size in bytes. The type
  // check keeps a DWORD value from being read as text.
  if (::RegQueryValueExW(AChave, ANome, nullptr, &tipo, nullptr, &tamanho) != ERROR_SUCCESS ||
      (tipo != REG_SZ && tipo != REG_EXPAND_SZ && tipo != REG_MULTI_SZ)) {
    return L"(ausente)";
  }
  // Bytes become wide characters and the stored terminators stay in the string: "LocalSystem" is
  // 24 bytes, 12 characters ending in NUL, hence the L'\0' the tests append.
  std::wstring valor(tamanho / sizeof(wchar_t), L'\0');
  ::RegQueryValueExW(AChave, ANome, nullptr, nullptr, reinterpret_cast<BYTE*>(valor.data()), &tamanho);
  return valor;
}

DWORD ValorNumero(HKEY AChave, const wchar_t* ANome) {
  // A missing value leaves this marker, which none of the compared constants equals.
  DWORD valor = 0xFFFFFFFF;
  DWORD tamanho = sizeof valor;
  ::RegQueryValueExW(AChave, ANome, nullptr, nullptr, reinterpret_cast<BYTE*>(&valor), &tamanho);
  return valor;
}

// Removes a service the test registered, whatever happened in it.
class TRegistroTemporario {
 public:
  explicit TRegistroTemporario(std::string ANome) : FNome(std::move(ANome)) {}
  // Destructors must not throw, so errors are swallowed; after a test uninstalls itself, this
  // second Desinstalar throws "não está instalado" as a matter of course.
  ~TRegistroTemporario() {
    try {
      auto ambiente = CriarAmbiente();
      CriarHospedeiro(*ambiente)->Desinstalar(Configuracao(FNome));
    } catch (const std::exception&) {
    }
  }

 private:
  std::string FNome;
};

TEST(HospedeiroWindows, InstalarRegistraConfiguracaoEDescricaoEDesinstalarRemove) {
  auto ambiente = CriarAmbiente();
  auto hospedeiro = CriarHospedeiro(*ambiente);
  const std::string nome = NomeUnico("BorvanTesteRegistro");
  const std::string executavel = "C:\\Program Files\\Borvan Ação\\BorvanService.exe";
  TRegistroTemporario limpeza(nome);
  // The path has blanks and a non-ASCII letter, exercising both the quoting and the UTF-16
  // conversion.
  hospedeiro->Instalar(Configuracao(nome, executavel));

  {
    TChaveRegistro chave = ChaveServico(nome);
    ASSERT_TRUE(chave);
    EXPECT_EQ(ValorTexto(chave.Valor(), L"DisplayName"), std::wstring(L"Borvan Sistemas Ltda (teste)") + L'\0');
    EXPECT_EQ(ValorTexto(chave.Valor(), L"Description"),
              Utf16("Envia dados do sistema Borvan para a nuvem.") + L'\0');
    // Quoted, so the blank in the path does not split it.
    EXPECT_EQ(ValorTexto(chave.Valor(), L"ImagePath"), L"\"" + Utf16(executavel) + L"\"" + L'\0');
    // One dependency, in a list that ends with an empty string.
    EXPECT_EQ(ValorTexto(chave.Valor(), L"DependOnService"), std::wstring(L"FirebirdServerDefaultInstance\0\0", 31));
    // CreateServiceW got no account, so the system records LocalSystem.
    EXPECT_EQ(ValorTexto(chave.Valor(), L"ObjectName"), std::wstring(L"LocalSystem") + L'\0');
    EXPECT_EQ(ValorNumero(chave.Valor(), L"Start"), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(ValorNumero(chave.Valor(), L"Type"), static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(ValorNumero(chave.Valor(), L"ErrorControl"), static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  }
  // Each event source names the executable's message table, for the three
  // types of entry.
  for (const std::string& origem : Configuracao(nome).OrigensEventos) {
    TChaveRegistro chave = ChaveOrigem(origem);
    ASSERT_TRUE(chave) << origem;
    EXPECT_EQ(ValorTexto(chave.Valor(), L"EventMessageFile"), Utf16(executavel) + L'\0') << origem;
    EXPECT_EQ(ValorNumero(chave.Valor(), L"TypesSupported"),
              static_cast<DWORD>(EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE))
        << origem;
  }

  // A second registration fails, naming the service; the first stays.
  try {
    // The event sources are rewritten first, then CreateServiceW fails on the existing name and
    // the error names the service.
    hospedeiro->Instalar(Configuracao(nome, executavel));
    FAIL() << "registrar duas vezes deveria falhar";
  } catch (const EBorvanErro& erro) {
    EXPECT_NE(std::string(erro.what()).find(nome), std::string::npos) << erro.what();
  }

  hospedeiro->Desinstalar(Configuracao(nome));
  // The service key and both event source keys are gone.
  EXPECT_FALSE(ChaveServico(nome));
  for (const std::string& origem : Configuracao(nome).OrigensEventos) EXPECT_FALSE(ChaveOrigem(origem)) << origem;
  try {
    // OpenServiceW now fails with ERROR_SERVICE_DOES_NOT_EXIST, which becomes the "não está
    // instalado" message.
    hospedeiro->Desinstalar(Configuracao(nome));
    FAIL() << "remover um serviço ausente deveria falhar";
  } catch (const EBorvanErro& erro) {
    EXPECT_NE(std::string(erro.what()).find("não está instalado"), std::string::npos) << erro.what();
  }
}

TEST(HospedeiroWindows, CaminhoRelativoOuComAspasRecusado) {
  auto ambiente = CriarAmbiente();
  auto hospedeiro = CriarHospedeiro(*ambiente);
  // The first path has no drive or UNC prefix; the second is absolute but holds a quote.
  for (const std::string caminho : {"BorvanService.exe", "C:\\Borvan\"\\BorvanService.exe"}) {
    const std::string nome = NomeUnico("BorvanTesteCaminho");
    TRegistroTemporario limpeza(nome);
    EXPECT_THROW(hospedeiro->Instalar(Configuracao(nome, caminho)), EBorvanErro) << caminho;
    // LinhaComando throws before anything is registered, so neither the service key nor the event
    // sources appear.
    EXPECT_FALSE(ChaveServico(nome)) << caminho;
  }
}

// The test executable, copied as the service executable, run by the
// service control manager.
class HospedeiroWindowsServico : public testing::Test {
 protected:
  void SetUp() override {
    // The service runs the test executable under this fixed name inside the temporary directory.
    fs::copy_file(teste::ExecutavelDoTeste(), FDiretorio.CaminhoFs() / teste::KNomeServico);
    FHospedeiro->Instalar(Configuracao(FNome, FDiretorio.Arquivo(teste::KNomeServico)));
    TScm gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(gerenciador);
    FServico = TScm(::OpenServiceW(gerenciador.Valor(), Utf16(FNome).c_str(),
                                   SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(FServico);
  }

  // The call's result is unchecked; on failure the zeroed status has state 0, which matches no
  // SERVICE_* state.
  SERVICE_STATUS Status() {
    SERVICE_STATUS status{};
    ::QueryServiceStatus(FServico.Valor(), &status);
    return status;
  }

  bool AguardarEstado(DWORD AEstado, std::chrono::milliseconds ATempo = 30s) {
    // The state is checked before the deadline, so even a zero wait polls once; the poll interval
    // is 50 ms.
    for (auto limite = std::chrono::steady_clock::now() + ATempo;; std::this_thread::sleep_for(50ms)) {
      if (Status().dwCurrentState == AEstado) return true;
      if (std::chrono::steady_clock::now() >= limite) return false;
    }
  }

  std::vector<std::string> Eventos() {
    std::vector<std::string> eventos;
    const std::string texto = teste::LerCompartilhado(FDiretorio.CaminhoFs() / L"eventos.txt");
    // Only lines ending in '\n' are taken, so a line still being written is not counted.
    for (size_t inicio = 0, fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
      eventos.push_back(texto.substr(inicio, fim - inicio));
    return eventos;
  }

  long Ciclos() {
    const auto eventos = Eventos();
    return std::count(eventos.begin(), eventos.end(), "ciclo-fim");
  }

  bool AguardarCiclos(long AQuantidade, std::chrono::milliseconds ATempo = 30s) {
    for (auto limite = std::chrono::steady_clock::now() + ATempo;; std::this_thread::sleep_for(50ms)) {
      if (Ciclos() >= AQuantidade) return true;
      if (std::chrono::steady_clock::now() >= limite) return false;
    }
  }

  bool Controlar(DWORD AControle) {
    SERVICE_STATUS status{};
    return ::ControlService(FServico.Valor(), AControle, &status) != 0;
  }

  // Members are built in this order and destroyed in reverse. FLimpeza needs FNome built first,
  // and it uninstalls, stopping the service, before FDiretorio removes the running executable's
  // directory.
  std::unique_ptr<TAmbiente> FAmbiente = CriarAmbiente();
  std::unique_ptr<THospedeiroServico> FHospedeiro = CriarHospedeiro(*FAmbiente);
  teste::TDiretorioTemporario FDiretorio{"Serviço teste"};
  std::string FNome = NomeUnico("BorvanTesteServico");
  TRegistroTemporario FLimpeza{FNome};
  TScm FServico;
};

TEST_F(HospedeiroWindowsServico, CiclosPausaContinuacaoEParadaDepoisDoCiclo) {
  ASSERT_TRUE(::StartServiceW(FServico.Valor(), 0, nullptr)) << MensagemSistema(::GetLastError());
  ASSERT_TRUE(AguardarEstado(SERVICE_RUNNING)) << Status().dwCurrentState;
  ASSERT_TRUE(AguardarCiclos(1));
  // The start sequence writes its line before any cycle.
  EXPECT_EQ(Eventos().front(), "iniciar");

  // Paused, the service still cycles: only the reported state changes.
  ASSERT_TRUE(Controlar(SERVICE_CONTROL_PAUSE));
  ASSERT_TRUE(AguardarEstado(SERVICE_PAUSED));
  const long antes = Ciclos();
  // Informar only changes the reported state on pause, so cycles keep coming.
  EXPECT_TRUE(AguardarCiclos(antes + 2));
  ASSERT_TRUE(Controlar(SERVICE_CONTROL_CONTINUE));
  ASSERT_TRUE(AguardarEstado(SERVICE_RUNNING));

  // A stop that arrives in the middle of a cycle lets it end first.
  for (auto limite = std::chrono::steady_clock::now() + 10s;
       Eventos().back() != "ciclo-inicio" && std::chrono::steady_clock::now() < limite;) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(Eventos().back(), "ciclo-inicio");
  ASSERT_TRUE(Controlar(SERVICE_CONTROL_STOP));
  ASSERT_TRUE(AguardarEstado(SERVICE_STOPPED));
  const SERVICE_STATUS status = Status();
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
  const auto eventos = Eventos();
  // The latest "ciclo-inicio" is not the last line and is followed by "ciclo-fim": ServiceMain
  // checks the stop event only between cycles.
  const auto ultimoCiclo = std::find(eventos.rbegin(), eventos.rend(), "ciclo-inicio");
  ASSERT_NE(ultimoCiclo, eventos.rend());
  EXPECT_NE(ultimoCiclo, eventos.rbegin());
  EXPECT_EQ(*(ultimoCiclo - 1), "ciclo-fim");
}

TEST_F(HospedeiroWindowsServico, PartidaQueFalhaTerminaParadaComCodigoDeErro) {
  // This file makes the service's Iniciar fail; StartServiceW's result is not asserted, only the
  // final state.
  teste::GravarArquivo(FDiretorio.CaminhoFs() / L"modo.txt", "falhar");
  ::StartServiceW(FServico.Valor(), 0, nullptr);
  ASSERT_TRUE(AguardarEstado(SERVICE_STOPPED));
  const SERVICE_STATUS status = Status();
  // A failed start leaves CodigoSaida at 1, which Informar reports as a service-specific error
  // with code 1.
  EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_NE(status.dwServiceSpecificExitCode, 0u);
  const auto eventos = Eventos();
  ASSERT_FALSE(eventos.empty());
  EXPECT_EQ(eventos.front(), "iniciar");
  // No cycle ran, since the loop is entered only after a successful start.
  EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "ciclo-inicio"), 0);
}

TEST_F(HospedeiroWindowsServico, DesinstalarParaOServicoEmExecucao) {
  ASSERT_TRUE(::StartServiceW(FServico.Valor(), 0, nullptr));
  ASSERT_TRUE(AguardarCiclos(1));
  // Desinstalar stops the running service and waits before deleting it, so the state is already
  // STOPPED on return.
  FHospedeiro->Desinstalar(Configuracao(FNome));
  EXPECT_EQ(Status().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  const auto eventos = Eventos();
  // Equal counts show the stop cut no cycle short.
  EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "ciclo-inicio"),
            std::count(eventos.begin(), eventos.end(), "ciclo-fim"));
}

}  // namespace
}  // namespace borvan
