// The Windows environment: GetModuleFileNameW, the executable's own version
// resource, the remote-session metric and GetComputerNameW, the adapters'
// addresses, GetLocalTime, the event log, LCMapStringEx, and files opened
// with CreateFileW. Paths are UTF-8 here and UTF-16 for the system.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
#include <wtsapi32.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/erros.h"
#include "base/utf8.h"
#include "platform/eventos_windows.h"
#include "platform/handle_windows.h"
#include "platform/plataforma.h"
#include "platform/texto_windows.h"

namespace borvan {
namespace {

struct TFecharOrigemEvento {
  void operator()(HANDLE AOrigem) const { ::DeregisterEventSource(AOrigem); }
};
using TOrigemEvento = TPosse<HANDLE, TFecharOrigemEvento>;

bool NaoEncontrado(DWORD AErro) { return AErro == ERROR_FILE_NOT_FOUND || AErro == ERROR_PATH_NOT_FOUND; }

// The client machine's name when the process runs in a remote-desktop
// session; empty otherwise or when it cannot be had. wtsapi32 is loaded
// only here, so machines without it still run the service.
std::string NomeClienteSessaoRemota() {
  if (::GetSystemMetrics(SM_REMOTESESSION) == 0) return "";
  TModulo wtsapi(::LoadLibraryW(L"wtsapi32.dll"));
  if (!wtsapi) return "";
  using TConsultar = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPSTR*, DWORD*);
  using TLiberar = void(WINAPI*)(PVOID);
  auto consultar = reinterpret_cast<TConsultar>(
      reinterpret_cast<void*>(::GetProcAddress(wtsapi.Valor(), "WTSQuerySessionInformationA")));
  auto liberar =
      reinterpret_cast<TLiberar>(reinterpret_cast<void*>(::GetProcAddress(wtsapi.Valor(), "WTSFreeMemory")));
  if (consultar == nullptr || liberar == nullptr) return "";
  char* texto = nullptr;
  DWORD tamanho = 0;
  std::string nome;
  if (consultar(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName, &texto, &tamanho) &&
      texto != nullptr) {
    nome = Utf8DeAnsi(texto);
  }
  if (texto != nullptr) liberar(texto);
  return nome;
}

// ERROR_SUCCESS when this process's token is granted AAcesso to the file
// or directory ACaminho by its security descriptor; the error otherwise.
DWORD VerificarAcesso(const std::wstring& ACaminho, DWORD AAcesso) {
  const SECURITY_INFORMATION partes =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD tamanho = 0;
  ::GetFileSecurityW(ACaminho.c_str(), partes, nullptr, 0, &tamanho);
  if (tamanho == 0) return ::GetLastError();
  std::vector<unsigned char> descritor(tamanho);
  if (!::GetFileSecurityW(ACaminho.c_str(), partes, descritor.data(), tamanho, &tamanho)) return ::GetLastError();
  HANDLE bruto = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &bruto)) return ::GetLastError();
  const THandle processo(bruto);
  // AccessCheck wants an impersonation token.
  if (!::DuplicateToken(processo.Valor(), SecurityImpersonation, &bruto)) return ::GetLastError();
  const THandle token(bruto);
  GENERIC_MAPPING mapa{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  DWORD desejado = AAcesso;
  ::MapGenericMask(&desejado, &mapa);
  PRIVILEGE_SET privilegios{};
  DWORD tamanhoPrivilegios = sizeof privilegios;
  DWORD concedido = 0;
  BOOL permitido = FALSE;
  if (!::AccessCheck(descritor.data(), token.Valor(), desejado, &mapa, &privilegios, &tamanhoPrivilegios,
                     &concedido, &permitido))
    return ::GetLastError();
  return permitido ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

class TAmbienteWindows : public TAmbiente {
 public:
  std::string CaminhoExecutavel() override {
    std::wstring caminho = CaminhoModulo();
    if (caminho.empty()) throw EBorvanErro("GetModuleFileNameW: " + MensagemSistema(::GetLastError()));
    return Utf8(caminho);
  }

  std::string DiretorioExecutavel() override {
    std::wstring caminho = CaminhoModulo();
    if (caminho.empty()) throw EBorvanErro("GetModuleFileNameW: " + MensagemSistema(::GetLastError()));
    return Utf8(DiretorioDe(caminho));
  }

  char Separador() const override { return '\\'; }

  std::optional<std::array<uint16_t, 4>> VersaoExecutavel() override {
    // The version block of the running executable's own file.
    const std::wstring caminho = CaminhoModulo();
    DWORD ignorado = 0;
    const DWORD tamanho = ::GetFileVersionInfoSizeW(caminho.c_str(), &ignorado);
    if (tamanho == 0) return std::nullopt;
    std::vector<unsigned char> bloco(tamanho);
    if (!::GetFileVersionInfoW(caminho.c_str(), 0, tamanho, bloco.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixa = nullptr;
    UINT tamanhoFixa = 0;
    if (!::VerQueryValueW(bloco.data(), L"\\", reinterpret_cast<void**>(&fixa), &tamanhoFixa) ||
        fixa == nullptr || tamanhoFixa != sizeof(VS_FIXEDFILEINFO)) {
      return std::nullopt;
    }
    return std::array<uint16_t, 4>{HIWORD(fixa->dwFileVersionMS), LOWORD(fixa->dwFileVersionMS),
                                   HIWORD(fixa->dwFileVersionLS), LOWORD(fixa->dwFileVersionLS)};
  }

  std::string NomeComputador() override {
    std::string nome = NomeClienteSessaoRemota();
    if (!nome.empty()) return nome;
    // NetBIOS names have at most 15 characters; a longer one does not fit
    // and leaves the name empty.
    wchar_t buffer[16] = {};
    DWORD tamanho = 16;
    if (!::GetComputerNameW(buffer, &tamanho)) return "";
    return Utf8(std::wstring_view(buffer, tamanho < 15 ? tamanho : 15));
  }

  std::string IPLocal() override {
    const ULONG opcoes = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG tamanho = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG resultado = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls.
    for (int tentativa = 0; tentativa < 3 && resultado == ERROR_BUFFER_OVERFLOW; ++tentativa) {
      buffer.resize(tamanho);
      resultado = ::GetAdaptersAddresses(AF_INET, opcoes, nullptr,
                                         reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &tamanho);
    }
    if (resultado != NO_ERROR) return "";
    for (auto* adaptador = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adaptador != nullptr;
         adaptador = adaptador->Next) {
      if (adaptador->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
      for (auto* unicast = adaptador->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
        const sockaddr* endereco = unicast->Address.lpSockaddr;
        if (endereco == nullptr || endereco->sa_family != AF_INET) continue;
        const auto* bytes =
            reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(endereco)->sin_addr);
        if (bytes[0] == 127) continue;
        char texto[16];
        std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return texto;
      }
    }
    return "";
  }

  TDataHora Agora() override {
    SYSTEMTIME agora{};
    ::GetLocalTime(&agora);
    return TDataHora{agora.wYear, agora.wMonth,  agora.wDay,         agora.wHour,
                     agora.wMinute, agora.wSecond, agora.wMilliseconds};
  }

  void RegistrarEventoSistema(const std::string& AOrigem, const std::string& AMensagem,
                              TTipoEvento ATipo) override {
    try {
      TOrigemEvento origem(::RegisterEventSourceW(nullptr, Utf16(AOrigem).c_str()));
      if (!origem) return;
      const std::wstring mensagem = Utf16(AMensagem);
      const wchar_t* textos[] = {mensagem.c_str()};
      ::ReportEventW(origem.Valor(), TipoEventoWindows(ATipo), 0, IdEventoWindows(ATipo), nullptr, 1, 0, textos,
                     nullptr);
    } catch (...) {
      // Nowhere left to report to.
    }
  }

  std::string Minusculas(const std::string& ATexto) override {
    // Runs of valid UTF-8 go through the system's linguistic casing; bytes
    // that are not UTF-8 are kept as they are.
    std::string resultado;
    resultado.reserve(ATexto.size());
    size_t inicioTrecho = 0;
    auto fecharTrecho = [&](size_t AFim) {
      if (AFim > inicioTrecho) resultado += MinusculasValido(std::string_view(ATexto).substr(inicioTrecho, AFim - inicioTrecho));
    };
    for (size_t i = 0; i < ATexto.size();) {
      char32_t codigo;
      const size_t tamanho = DecodificarUtf8(ATexto, i, codigo);
      if (codigo == KUtf8Invalido) {
        fecharTrecho(i);
        resultado.append(ATexto, i, tamanho);
        inicioTrecho = i + tamanho;
      }
      i += tamanho;
    }
    fecharTrecho(ATexto.size());
    return resultado;
  }

  void AcrescentarExclusivo(const std::string& ACaminho, std::string_view ADados) override {
    // Share mode 0: while this handle is open nobody else opens the file,
    // and anyone who holds it open makes this open fail.
    THandle arquivo = HandleArquivo(::CreateFileW(Utf16(ACaminho).c_str(), FILE_APPEND_DATA, 0, nullptr,
                                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo) throw ErroArquivo("abrir", ACaminho, MensagemSistema(::GetLastError()));
    const char* resto = ADados.data();
    size_t falta = ADados.size();
    while (falta > 0) {
      const DWORD parte = falta > 0x40000000 ? 0x40000000 : static_cast<DWORD>(falta);
      DWORD escritos = 0;
      if (!::WriteFile(arquivo.Valor(), resto, parte, &escritos, nullptr) || escritos == 0)
        throw ErroArquivo("gravar", ACaminho, MensagemSistema(::GetLastError()));
      resto += escritos;
      falta -= escritos;
    }
  }

  void TestarAcrescimo(const std::string& ACaminho) override {
    const std::wstring caminho = Utf16(ACaminho);
    // Never a data handle on the log, not even for an instant: the running
    // service opens it without sharing for each line, and would fail that
    // line. What may be done to it is read from its security descriptor.
    const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES) {
      if ((atributos & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw ErroArquivo("abrir", ACaminho, MensagemSistema(ERROR_ACCESS_DENIED));
      if ((atributos & FILE_ATTRIBUTE_READONLY) != 0)
        throw ErroArquivo("abrir", ACaminho, MensagemSistema(ERROR_ACCESS_DENIED));
      const DWORD erro = VerificarAcesso(caminho, FILE_APPEND_DATA);
      if (erro != ERROR_SUCCESS) throw ErroArquivo("abrir", ACaminho, MensagemSistema(erro));
      return;
    }
    const DWORD ausente = ::GetLastError();
    if (ausente != ERROR_FILE_NOT_FOUND) throw ErroArquivo("abrir", ACaminho, MensagemSistema(ausente));
    // Absent: the first append creates it, which takes the right to add a
    // file to the directory.
    const size_t barra = caminho.find_last_of(L"\\/");
    const std::wstring diretorio = barra == std::wstring::npos ? L"." : caminho.substr(0, barra);
    const DWORD erro = VerificarAcesso(diretorio, FILE_ADD_FILE);
    if (erro != ERROR_SUCCESS) throw ErroArquivo("criar", ACaminho, MensagemSistema(erro));
  }

  std::optional<int64_t> TamanhoArquivo(const std::string& ACaminho) override {
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    if (!::GetFileAttributesExW(Utf16(ACaminho).c_str(), GetFileExInfoStandard, &dados)) return std::nullopt;
    return static_cast<int64_t>((static_cast<uint64_t>(dados.nFileSizeHigh) << 32) | dados.nFileSizeLow);
  }

  void CopiarArquivo(const std::string& AOrigem, const std::string& ADestino) override {
    if (!::CopyFileW(Utf16(AOrigem).c_str(), Utf16(ADestino).c_str(), FALSE)) {
      throw EBorvanErro("Não foi possível copiar o arquivo \"" + AOrigem + "\" para \"" + ADestino +
                        "\": " + MensagemSistema(::GetLastError()));
    }
  }

  void ExcluirArquivo(const std::string& ACaminho) override {
    if (!::DeleteFileW(Utf16(ACaminho).c_str()))
      throw ErroArquivo("excluir", ACaminho, MensagemSistema(::GetLastError()));
  }

  bool ArquivoExiste(const std::string& ACaminho) override {
    return ::GetFileAttributesW(Utf16(ACaminho).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<std::string> LerArquivo(const std::string& ACaminho) override {
    THandle arquivo = HandleArquivo(::CreateFileW(Utf16(ACaminho).c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo) {
      const DWORD erro = ::GetLastError();
      if (NaoEncontrado(erro)) return std::nullopt;
      throw ErroArquivo("abrir", ACaminho, MensagemSistema(erro));
    }
    std::string conteudo;
    char bloco[8192];
    for (;;) {
      DWORD lidos = 0;
      if (!::ReadFile(arquivo.Valor(), bloco, sizeof bloco, &lidos, nullptr))
        throw ErroArquivo("ler", ACaminho, MensagemSistema(::GetLastError()));
      if (lidos == 0) break;
      conteudo.append(bloco, lidos);
    }
    return conteudo;
  }

  void SubstituirArquivo(const std::string& ACaminho, std::string_view ADados) override {
    const std::string temporario = ACaminho + ".novo";
    {
      THandle arquivo = HandleArquivo(::CreateFileW(Utf16(temporario).c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!arquivo) throw ErroArquivo("criar", temporario, MensagemSistema(::GetLastError()));
      DWORD gravados = 0;
      if (!::WriteFile(arquivo.Valor(), ADados.data(), static_cast<DWORD>(ADados.size()), &gravados, nullptr) ||
          gravados != ADados.size() || !::FlushFileBuffers(arquivo.Valor()))
        throw ErroArquivo("gravar", temporario, MensagemSistema(::GetLastError()));
    }
    if (!::MoveFileExW(Utf16(temporario).c_str(), Utf16(ACaminho).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD erro = ::GetLastError();
      ::DeleteFileW(Utf16(temporario).c_str());
      throw ErroArquivo("gravar", ACaminho, MensagemSistema(erro));
    }
  }

 private:
  // REQUIRES: AValido is well-formed UTF-8.
  static std::string MinusculasValido(std::string_view AValido) {
    const std::wstring largo = Utf16(AValido);
    const DWORD opcoes = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    const int tamanho = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, opcoes, largo.data(), static_cast<int>(largo.size()),
                                        nullptr, 0, nullptr, nullptr, 0);
    if (tamanho <= 0) return std::string(AValido);
    std::wstring minusculo(static_cast<size_t>(tamanho), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, opcoes, largo.data(), static_cast<int>(largo.size()),
                        minusculo.data(), tamanho, nullptr, nullptr, 0) <= 0) {
      return std::string(AValido);
    }
    return Utf8(minusculo);
  }
};

}  // namespace

std::unique_ptr<TAmbiente> CriarAmbiente() { return std::make_unique<TAmbienteWindows>(); }

}  // namespace borvan
