#include "tests/sistema_teste.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/texto_windows.h"

namespace borvan::teste {

namespace {

HANDLE Handle(std::intptr_t AIdentificador) { return reinterpret_cast<HANDLE>(AIdentificador); }

}  // namespace

TArquivoPreso::TArquivoPreso(const std::string& ACaminho) {
  const HANDLE arquivo = ::CreateFileW(Utf16(ACaminho).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (arquivo == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + ACaminho);
  FIdentificador = reinterpret_cast<std::intptr_t>(arquivo);
}

TArquivoPreso::~TArquivoPreso() { ::CloseHandle(Handle(FIdentificador)); }

int IdentificadoresAbertos() {
  DWORD total = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &total);
  return static_cast<int>(total);
}

std::string Windows1252PeloSistema(unsigned char AByte) {
  const char entrada = static_cast<char>(AByte);
  wchar_t largo[4];
  const int n = ::MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &entrada, 1, largo, 4);
  if (n <= 0) return "";
  return Utf8(std::wstring_view(largo, static_cast<size_t>(n)));
}

// A file lock of Windows in the temporary directory: under wine it meets
// only the runs of the same prefix, never a Linux flock (wine's locks are
// not flock's).
TTravaPorta::TTravaPorta(int APorta) {
  const std::filesystem::path caminho =
      std::filesystem::temp_directory_path() / ("borvan-nuvem-teste-" + std::to_string(APorta) + ".lock");
  const HANDLE arquivo = ::CreateFileW(caminho.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  FIdentificador = reinterpret_cast<std::intptr_t>(arquivo == INVALID_HANDLE_VALUE ? nullptr : arquivo);
  // Bounded, so a test that holds the port twice in one process only waits.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (arquivo == INVALID_HANDLE_VALUE) return;
    OVERLAPPED inicio{};
    if (::LockFileEx(arquivo, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &inicio)) return;
    if (std::chrono::steady_clock::now() >= limite) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TTravaPorta::~TTravaPorta() {
  if (FIdentificador != 0) ::CloseHandle(Handle(FIdentificador));
}

namespace soquete {

namespace {

void IniciarWinsock() {
  static const bool iniciado = [] {
    WSADATA dados;
    return ::WSAStartup(MAKEWORD(2, 2), &dados) == 0;
  }();
  if (!iniciado) throw std::runtime_error("WSAStartup failed");
}

SOCKET Socket(TSoquete ASoquete) { return static_cast<SOCKET>(ASoquete); }

sockaddr_in Loopback(int APorta) {
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endereco.sin_port = htons(static_cast<u_short>(APorta));
  return endereco;
}

}  // namespace

TSoquete Escutar(int& APorta) {
  IniciarWinsock();
  const SOCKET escuta = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (escuta == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // Windows lets SO_REUSEADDR take a port another socket holds; this one
  // keeps it ours alone.
  BOOL sim = TRUE;
  ::setsockopt(escuta, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&sim), sizeof sim);
  sockaddr_in endereco = Loopback(0);
  int tamanho = sizeof endereco;
  if (::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 || ::listen(escuta, 8) != 0 ||
      ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    ::closesocket(escuta);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  APorta = ntohs(endereco.sin_port);
  return static_cast<TSoquete>(escuta);
}

TSoquete Aceitar(TSoquete AEscuta) {
  const SOCKET conexao = ::accept(Socket(AEscuta), nullptr, nullptr);
  return conexao == INVALID_SOCKET ? KInvalido : static_cast<TSoquete>(conexao);
}

long Receber(TSoquete ASoquete, char* ADados, std::size_t ATamanho) {
  return ::recv(Socket(ASoquete), ADados, static_cast<int>(ATamanho), 0);
}

long Enviar(TSoquete ASoquete, const char* ADados, std::size_t ATamanho) {
  return ::send(Socket(ASoquete), ADados, static_cast<int>(ATamanho), 0);
}

// Closing or shutting down a listening socket is no sure way to wake an
// accept on Windows; a connection of our own is.
void DespertarEscuta(TSoquete AEscuta) {
  sockaddr_in endereco{};
  int tamanho = sizeof endereco;
  if (::getsockname(Socket(AEscuta), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) return;
  const SOCKET cliente = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (cliente == INVALID_SOCKET) return;
  ::connect(cliente, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
  ::closesocket(cliente);
}

void Fechar(TSoquete ASoquete) { ::closesocket(Socket(ASoquete)); }

bool AtendeEm127001(int APorta) {
  IniciarWinsock();
  const SOCKET cliente = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (cliente == INVALID_SOCKET) return false;
  const sockaddr_in endereco = Loopback(APorta);
  const bool atende = ::connect(cliente, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
  ::closesocket(cliente);
  return atende;
}

}  // namespace soquete

}  // namespace borvan::teste
