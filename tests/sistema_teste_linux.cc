#include "tests/sistema_teste.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace borvan::teste {

TArquivoPreso::TArquivoPreso(const std::string& ACaminho) {
  const int descritor = ::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (descritor < 0) throw std::runtime_error("cannot open " + ACaminho);
  if (::flock(descritor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descritor);
    throw std::runtime_error("cannot lock " + ACaminho);
  }
  FIdentificador = descritor;
}

TArquivoPreso::~TArquivoPreso() { ::close(static_cast<int>(FIdentificador)); }

int IdentificadoresAbertos() {
  int total = 0;
  for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entrada;
    ++total;
  }
  return total;
}

std::string Windows1252PeloSistema(unsigned char AByte) {
  iconv_t conversor = iconv_open("UTF-8", "WINDOWS-1252");
  if (conversor == reinterpret_cast<iconv_t>(-1)) return "?iconv";
  char entrada[1] = {static_cast<char>(AByte)};
  char saida[8];
  char* pEntrada = entrada;
  char* pSaida = saida;
  size_t restaEntrada = 1, restaSaida = sizeof saida;
  const size_t resultado = iconv(conversor, &pEntrada, &restaEntrada, &pSaida, &restaSaida);
  iconv_close(conversor);
  if (resultado == static_cast<size_t>(-1)) return "";
  return std::string(saida, pSaida);
}

TTravaPorta::TTravaPorta(int APorta) {
  std::string caminho = "/tmp/borvan-nuvem-teste-" + std::to_string(APorta) + ".lock";
  const int descritor = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  FIdentificador = descritor;
  // Bounded, so a test that holds the port twice in one process only waits.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (descritor >= 0 && ::flock(descritor, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TTravaPorta::~TTravaPorta() {
  if (FIdentificador >= 0) ::close(static_cast<int>(FIdentificador));
}

namespace soquete {

TSoquete Escutar(int& APorta) {
  const int descritor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descritor < 0) throw std::runtime_error("socket failed");
  int sim = 1;
  ::setsockopt(descritor, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof(sim));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endereco.sin_port = 0;
  socklen_t tamanho = sizeof(endereco);
  if (::bind(descritor, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
      ::listen(descritor, 8) != 0 ||
      ::getsockname(descritor, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    ::close(descritor);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  APorta = ntohs(endereco.sin_port);
  return descritor;
}

TSoquete Aceitar(TSoquete AEscuta) {
  const int conexao = ::accept4(static_cast<int>(AEscuta), nullptr, nullptr, SOCK_CLOEXEC);
  return conexao < 0 ? KInvalido : conexao;
}

long Receber(TSoquete ASoquete, char* ADados, std::size_t ATamanho) {
  return ::recv(static_cast<int>(ASoquete), ADados, ATamanho, 0);
}

long Enviar(TSoquete ASoquete, const char* ADados, std::size_t ATamanho) {
  return ::send(static_cast<int>(ASoquete), ADados, ATamanho, MSG_NOSIGNAL);
}

void DespertarEscuta(TSoquete AEscuta) { ::shutdown(static_cast<int>(AEscuta), SHUT_RDWR); }

void Fechar(TSoquete ASoquete) { ::close(static_cast<int>(ASoquete)); }

bool AtendeEm127001(int APorta) {
  const int descritor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool atende = ::connect(descritor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
  ::close(descritor);
  return atende;
}

}  // namespace soquete

}  // namespace borvan::teste
