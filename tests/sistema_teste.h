// What the tests need of the operating system beyond the standard
// library, one implementation per platform (sistema_teste_linux.cc,
// sistema_teste_windows.cc), so that the tests themselves are the same on
// both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace borvan::teste {

// Holds the file ACaminho the way another program would hold the log (an
// editor, a backup): an exclusive lock on Linux, an open handle that
// shares nothing on Windows. Throws std::runtime_error when it cannot.
class TArquivoPreso {
 public:
  explicit TArquivoPreso(const std::string& ACaminho);
  ~TArquivoPreso();
  TArquivoPreso(const TArquivoPreso&) = delete;
  TArquivoPreso& operator=(const TArquivoPreso&) = delete;

 private:
  std::intptr_t FIdentificador;
};

// How many file descriptors (Linux) or handles (Windows) the process has
// open: a call that leaks one shows as a difference.
int IdentificadoresAbertos();

// The system's own reading of one Windows-1252 byte as UTF-8 (glibc's
// iconv, or MultiByteToWideChar): an independent converter to compare
// ours with. Empty when the system refuses the byte.
std::string Windows1252PeloSistema(unsigned char AByte);

// Holds one of the fixed development ports (8090, 8091) against the other
// test runs that take the same lock, waiting up to 60 s for it: on Linux
// every run of the machine (and the scripts' flock), on Windows the runs
// that share this temporary directory. No Windows suite uses those ports.
class TTravaPorta {
 public:
  explicit TTravaPorta(int APorta);
  ~TTravaPorta();
  TTravaPorta(const TTravaPorta&) = delete;
  TTravaPorta& operator=(const TTravaPorta&) = delete;

 private:
  std::intptr_t FIdentificador;
};

// Plain TCP sockets on 127.0.0.1, for the raw test server and probes.
namespace soquete {

using TSoquete = std::intptr_t;
inline constexpr TSoquete KInvalido = -1;

// Listens on 127.0.0.1 at a port of the system's choosing, written to
// APorta. Throws std::runtime_error when it cannot.
TSoquete Escutar(int& APorta);
// The next connection; KInvalido once the listening socket is closed.
TSoquete Aceitar(TSoquete AEscuta);
// Bytes read (0 at the end, negative on error), bytes written (negative
// on error; a peer that went away is an error, never a signal).
long Receber(TSoquete ASoquete, char* ADados, std::size_t ATamanho);
long Enviar(TSoquete ASoquete, const char* ADados, std::size_t ATamanho);
// Makes a thread blocked in Aceitar on AEscuta return, with KInvalido or
// with a connection of its own that carries nothing; AEscuta stays open
// until Fechar, so the thread never meets a reused descriptor.
void DespertarEscuta(TSoquete AEscuta);
void Fechar(TSoquete ASoquete);
// Whether something accepts connections on 127.0.0.1:APorta.
bool AtendeEm127001(int APorta);

}  // namespace soquete

}  // namespace borvan::teste
