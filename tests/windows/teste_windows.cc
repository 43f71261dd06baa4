#include "tests/windows/teste_windows.h"

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "base/erros.h"
#include "cloud/cliente_nuvem.h"
#include "db/ini.h"
#include "platform/eventos_windows.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/processo_windows.h"
#include "platform/texto_windows.h"
#include "support/log.h"
#include "support/utilidades.h"

namespace borvan::teste {

namespace fs = std::filesystem;

fs::path ExecutavelDoTeste() { return fs::path(CaminhoModulo()); }

std::string LerCompartilhado(const fs::path& AArquivo) {
  THandle arquivo = HandleArquivo(::CreateFileW(AArquivo.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string conteudo;
  if (!arquivo) return conteudo;
  char bloco[4096];
  DWORD lidos = 0;
  while (::ReadFile(arquivo.Valor(), bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) conteudo.append(bloco, lidos);
  return conteudo;
}

void AcrescentarLinha(const fs::path& AArquivo, const std::string& ALinha) {
  THandle arquivo = HandleArquivo(::CreateFileW(AArquivo.c_str(), FILE_APPEND_DATA,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo) return;
  const std::string linha = ALinha + "\n";
  DWORD escritos = 0;
  ::WriteFile(arquivo.Valor(), linha.data(), static_cast<DWORD>(linha.size()), &escritos, nullptr);
}

TResultadoFilho ExecutarFilho(const fs::path& AExecutavel, const std::wstring& AArgumentos, DWORD ATempoMs) {
  // Another current directory than the executable's: the program must not
  // depend on it.
  const TSaidaProcesso saida = ExecutarCapturando(L"\"" + AExecutavel.wstring() + L"\" " + AArgumentos,
                                                  fs::temp_directory_path().wstring(), ATempoMs);
  TResultadoFilho resultado{saida.CodigoSaida, saida.Saida};
  // The C runtime writes text-mode line ends.
  std::erase(resultado.Saida, '\r');
  return resultado;
}

// ---- child modes --------------------------------------------------------

int ExecutarFilhoAmbiente() {
  try {
    auto ambiente = CriarAmbiente();
    TLog log(*ambiente);
    log.Info("Versão: teste çã");
    const auto definicao = TDefinicaoConexao::Ler(*ambiente, ambiente->CaminhoAoLadoDoExecutavel("ConnectionDefs.ini"),
                                                  "Borvan");
    std::cout << "diretorio=" << ambiente->DiretorioExecutavel() << "\n"
              << "log=" << log.GetFullFileName() << "\n"
              << "database=" << definicao.Database << "\n"
              << "programador=" << (EhProgramador(*ambiente) ? 1 : 0) << "\n"
              << "versao=" << TVersaoAplicativo::Execute(*ambiente) << "\n";
    return 0;
  } catch (const std::exception& erro) {
    std::cout << "erro=" << erro.what() << "\n";
    return 1;
  }
}

int SegurarArquivo(const std::wstring& ACaminho, DWORD AMilissegundos) {
  THandle arquivo = HandleArquivo(::CreateFileW(ACaminho.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo) {
    std::cout << "erro=" << MensagemSistema(::GetLastError()) << std::endl;
    return 1;
  }
  std::cout << "segurando" << std::endl;
  ::Sleep(AMilissegundos);
  return 0;
}

int Requisitar(const std::string& AUrl) {
  try {
    TRequisicaoHttp requisicao;
    requisicao.Metodo = "GET";
    requisicao.Url = AUrl;
    requisicao.TempoLimiteMs = 20000;
    const TRespostaHttp resposta = CriarFabricaHttp()->Criar()->Executar(requisicao);
    std::cout << "codigo=" << resposta.Codigo << std::endl;
    return 0;
  } catch (const std::exception& erro) {
    std::cout << "erro=" << erro.what() << std::endl;
    return 1;
  }
}

int MensagensEventos(const std::wstring& AArquivo, const std::string& ATexto) {
  const TModulo modulo(::LoadLibraryExW(AArquivo.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!modulo) {
    std::cout << "erro=" << MensagemSistema(::GetLastError()) << std::endl;
    return 1;
  }
  const std::wstring texto = Utf16(ATexto);
  const struct {
    const char* Nome;
    TTipoEvento Tipo;
  } tipos[] = {{"erro", TTipoEvento::Erro}, {"aviso", TTipoEvento::Aviso}, {"informacao", TTipoEvento::Informacao}};
  for (const auto& tipo : tipos) {
    // What Event Viewer does with an entry: the message of its id, the
    // entry's strings inserted.
    DWORD_PTR argumentos[] = {reinterpret_cast<DWORD_PTR>(texto.c_str())};
    wchar_t* mensagem = nullptr;
    const DWORD tamanho = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, modulo.Valor(),
        IdEventoWindows(tipo.Tipo), 0, reinterpret_cast<wchar_t*>(&mensagem), 0,
        reinterpret_cast<va_list*>(argumentos));
    const std::string mostrado = tamanho > 0 ? Utf8(std::wstring_view(mensagem, tamanho))
                                              : "(" + MensagemSistema(::GetLastError()) + ")";
    std::cout << tipo.Nome << "=" << mostrado << std::endl;
    if (mensagem != nullptr) ::LocalFree(mensagem);
  }
  return 0;
}

int ConfiarCertificado(const std::wstring& AArquivo) {
  const std::string der = LerCompartilhado(AArquivo);
  HCERTSTORE raizes = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (raizes == nullptr || der.empty()) {
    std::cout << "erro=" << MensagemSistema(::GetLastError()) << std::endl;
    return 1;
  }
  const BOOL adicionado = ::CertAddEncodedCertificateToStore(
      raizes, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD erro = ::GetLastError();
  ::CertCloseStore(raizes, 0);
  if (!adicionado) {
    std::cout << "erro=" << MensagemSistema(erro) << std::endl;
    return 1;
  }
  return 0;
}

namespace {

// The service of the host tests: it records what the host asks of it in
// eventos.txt beside the executable and reads how to behave from modo.txt
// ("falhar" makes its start fail).
class TServicoTeste : public TServicoHospedado {
 public:
  explicit TServicoTeste(fs::path ADiretorio) : FDiretorio(std::move(ADiretorio)) {
    FFalhar = LerCompartilhado(FDiretorio / L"modo.txt").find("falhar") != std::string::npos;
  }
  bool Iniciar() override {
    Registrar("iniciar");
    return !FFalhar;
  }
  void Ciclo() override {
    // Long enough for a stop request to arrive in the middle.
    Registrar("ciclo-inicio");
    ::Sleep(700);
    Registrar("ciclo-fim");
  }
  std::string Status() override { return ""; }
  TTemporizacao Temporizacao() override { return TTemporizacao{200, 0}; }
  void Registrar(const std::string& AEvento) { AcrescentarLinha(FDiretorio / L"eventos.txt", AEvento); }

 private:
  fs::path FDiretorio;
  bool FFalhar = false;
};

}  // namespace

int ExecutarServicoTeste() {
  auto ambiente = CriarAmbiente();
  auto hospedeiro = CriarHospedeiro(*ambiente);
  TServicoTeste servico(ExecutavelDoTeste().parent_path());
  const int codigo = hospedeiro->Executar(servico);
  servico.Registrar("fim " + std::to_string(codigo));
  return codigo;
}

}  // namespace borvan::teste
