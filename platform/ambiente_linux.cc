// The Linux environment: /proc/self/exe, gethostname, getifaddrs,
// localtime_r, syslog, towlower_l, and POSIX files with flock.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <locale.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "base/erros.h"
#include "base/utf8.h"
#include "platform/descritor_linux.h"
#include "platform/plataforma.h"

namespace borvan {
namespace {

// Turns an errno value into the system's message text, which becomes the reason part of each
// ErroArquivo thrown below.
std::string RazaoSistema(int ACodigo) { return std::system_category().message(ACodigo); }

// The Linux side of TAmbiente, handed out by CriarAmbiente. Only RegistrarEventoSistema and
// Minusculas keep state, in function statics shared by every instance.
class TAmbienteLinux : public TAmbiente {
 public:
  std::string CaminhoExecutavel() override {
    char caminho[PATH_MAX];
    // readlink writes no terminating '\0', so one byte of the buffer is held back for the one set
    // on the next lines.
    ssize_t tamanho = readlink("/proc/self/exe", caminho, sizeof(caminho) - 1);
    if (tamanho < 0) throw EBorvanErro(std::string("/proc/self/exe: ") + std::strerror(errno));
    caminho[tamanho] = '\0';
    char resolvido[PATH_MAX];
    // realpath resolves any further links and dot segments. When it fails, the link's text is
    // returned as it was read.
    if (realpath(caminho, resolvido) != nullptr) return resolvido;
    return std::string(caminho, static_cast<size_t>(tamanho));
  }

  // Everything before the last '/': "/opt/x/bin/svc" gives "/opt/x/bin", "/svc" gives "/", and a
  // path with no slash gives ".".
  std::string DiretorioExecutavel() override {
    std::string caminho = CaminhoExecutavel();
    size_t barra = caminho.rfind('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return caminho.substr(0, barra);
  }

  char Separador() const override { return '/'; }

  std::optional<std::array<uint16_t, 4>> VersaoExecutavel() override {
    // Linux executables carry no version resource: the build compiles the
    // project's version in.
    return std::array<uint16_t, 4>{BORVAN_VERSAO_MAIOR, BORVAN_VERSAO_MENOR, BORVAN_VERSAO_RELEASE,
                                   BORVAN_VERSAO_BUILD};
  }

  // Host name up to its first dot, cut to 15 bytes, so "servidor-principal.local" gives
  // "servidor-princi". A gethostname failure gives an empty string. The buffer is zeroed and one
  // byte shorter is passed, so it always ends in '\0'.
  std::string NomeComputador() override {
    char nome[HOST_NAME_MAX + 1] = {};
    if (gethostname(nome, sizeof(nome) - 1) != 0) return "";
    std::string resultado(nome);
    size_t ponto = resultado.find('.');
    if (ponto != std::string::npos) resultado.resize(ponto);
    if (resultado.size() > 15) resultado.resize(15);
    return resultado;
  }

  // The first IPv4 address in getifaddrs order whose interface is not flagged loopback, as dotted
  // text. It is empty when the call fails or no address qualifies.
  std::string IPLocal() override {
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0) return "";
    std::string resultado;
    for (ifaddrs* item = lista; item != nullptr; item = item->ifa_next) {
      if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
      if ((item->ifa_flags & IFF_LOOPBACK) != 0) continue;
      auto* endereco = reinterpret_cast<sockaddr_in*>(item->ifa_addr);
      // The top byte in host order: any 127.x.x.x address is skipped even on an interface not
      // flagged loopback.
      if ((ntohl(endereco->sin_addr.s_addr) >> 24) == 127) continue;
      char texto[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, &endereco->sin_addr, texto, sizeof(texto)) != nullptr) {
        resultado = texto;
        break;
      }
    }
    // Reached both after the break and after the loop runs out, so the list is freed on each path
    // that got one.
    freeifaddrs(lista);
    return resultado;
  }

  // Milliseconds since the epoch are split into whole seconds for localtime_r and a remainder, so
  // 12345 ms gives 12 s and 345 ms. tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  TDataHora Agora() override {
    auto agora = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count();
    time_t segundos = static_cast<time_t>(ms / 1000);
    tm partes{};
    localtime_r(&segundos, &partes);
    return TDataHora{partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday, partes.tm_hour,
                     partes.tm_min,         partes.tm_sec,     static_cast<int>(ms % 1000)};
  }

  // Opens, logs and closes on every call, under the daemon facility with the pid. Erro maps to
  // LOG_ERR, Aviso to LOG_WARNING, and anything else to LOG_INFO. The message goes in as a "%s"
  // argument, so a '%' in it is not read as a format.
  void RegistrarEventoSistema(const std::string& AOrigem, const std::string& AMensagem,
                              TTipoEvento ATipo) override {
    // openlog keeps the pointer, so the ident must outlive the call.
    static std::string ident;
    ident = AOrigem;
    const int prioridade = ATipo == TTipoEvento::Erro    ? LOG_ERR
                           : ATipo == TTipoEvento::Aviso ? LOG_WARNING
                                                         : LOG_INFO;
    openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
    syslog(prioridade, "%s", AMensagem.c_str());
    closelog();
  }

  // Lowercases one code point at a time. ASCII is shifted by 32 with no locale, so 'A' (65)
  // becomes 'a' (97). Other code points go through towlower_l, so 'É' (U+00C9) becomes 'é'
  // (U+00E9). If C.UTF-8 cannot be created, non-ASCII code points are kept unchanged.
  std::string Minusculas(const std::string& ATexto) override {
    // C.UTF-8 carries the Unicode case tables whatever locale the process has.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string resultado;
    resultado.reserve(ATexto.size());
    for (size_t i = 0; i < ATexto.size();) {
      char32_t codigo;
      // Returns how many bytes the code point took; the loop advances by that count, including
      // over invalid bytes.
      const size_t tamanho = DecodificarUtf8(ATexto, i, codigo);
      if (codigo == KUtf8Invalido) {
        // Bytes that are not UTF-8 are kept as they are.
        resultado.append(ATexto, i, tamanho);
      } else if (codigo < 0x80) {
        resultado += static_cast<char>(codigo >= 'A' && codigo <= 'Z' ? codigo + 32 : codigo);
      } else {
        const wint_t minuscula = utf8 != static_cast<locale_t>(0)
                                     ? towlower_l(static_cast<wint_t>(codigo), utf8)
                                     : static_cast<wint_t>(codigo);
        AcrescentarUtf8(resultado, static_cast<char32_t>(minuscula));
      }
      i += tamanho;
    }
    return resultado;
  }

  // O_APPEND places each write at the current end. A new file gets mode 0644, less the umask.
  void AcrescentarExclusivo(const std::string& ACaminho, std::string_view ADados) override {
    TDescritor arquivo(::open(ACaminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (arquivo.Fd() < 0) throw ErroArquivo("abrir", ACaminho, RazaoSistema(errno));
    // Anyone else holding the lock (another process appending) makes this
    // write fail rather than interleave with theirs.
    if (::flock(arquivo.Fd(), LOCK_EX | LOCK_NB) != 0)
      throw ErroArquivo("bloquear", ACaminho, RazaoSistema(errno));
    const char* resto = ADados.data();
    size_t falta = ADados.size();
    // Loops over partial writes and retries on EINTR. A failure part way leaves the bytes already
    // written in the file.
    while (falta > 0) {
      const ssize_t escritos = ::write(arquivo.Fd(), resto, falta);
      if (escritos < 0) {
        if (errno == EINTR) continue;
        throw ErroArquivo("gravar", ACaminho, RazaoSistema(errno));
      }
      resto += escritos;
      falta -= static_cast<size_t>(escritos);
    }
  }

  // Checks that an append would succeed without writing anything. An existing regular file must
  // open for writing, and an absent one must have a writable directory.
  void TestarAcrescimo(const std::string& ACaminho) override {
    // No O_CREAT: an absent file stays absent. O_NONBLOCK: a FIFO in the
    // file's place must not hang the caller. No flock either: the running
    // service's own write must never find the file held.
    TDescritor arquivo(::open(ACaminho.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (arquivo.Fd() >= 0) {
      struct stat info {};
      if (::fstat(arquivo.Fd(), &info) != 0) throw ErroArquivo("abrir", ACaminho, RazaoSistema(errno));
      if (!S_ISREG(info.st_mode)) throw ErroArquivo("gravar", ACaminho, "não é um arquivo comum");
      return;
    }
    // ENOENT also comes from a missing directory in the path; the faccessat below then fails and
    // throws "criar".
    if (errno != ENOENT) throw ErroArquivo("abrir", ACaminho, RazaoSistema(errno));
    // Absent: the first append creates it, which takes a directory this
    // process may write into (effective ids, as the open would use).
    const size_t barra = ACaminho.rfind('/');
    const std::string diretorio =
        barra == std::string::npos ? "." : (barra == 0 ? "/" : ACaminho.substr(0, barra));
    if (::faccessat(AT_FDCWD, diretorio.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      throw ErroArquivo("criar", ACaminho, RazaoSistema(errno));
  }

  // Any stat failure gives nullopt, not only absence. Links are followed.
  std::optional<int64_t> TamanhoArquivo(const std::string& ACaminho) override {
    struct stat info {};
    if (::stat(ACaminho.c_str(), &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.st_size);
  }

  // Overwrites an existing destination. The error_code form lets a failure become one EBorvanErro
  // naming both paths.
  void CopiarArquivo(const std::string& AOrigem, const std::string& ADestino) override {
    std::error_code erro;
    std::filesystem::copy_file(AOrigem, ADestino, std::filesystem::copy_options::overwrite_existing,
                               erro);
    if (erro) {
      throw EBorvanErro("Não foi possível copiar o arquivo \"" + AOrigem + "\" para \"" + ADestino +
                        "\": " + erro.message());
    }
  }

  // An absent file is an error here too (ENOENT is thrown).
  void ExcluirArquivo(const std::string& ACaminho) override {
    if (::unlink(ACaminho.c_str()) != 0) throw ErroArquivo("excluir", ACaminho, RazaoSistema(errno));
  }

  // Any stat failure, such as a denied permission, reads as absent.
  bool ArquivoExiste(const std::string& ACaminho) override {
    struct stat info {};
    return ::stat(ACaminho.c_str(), &info) == 0;
  }

  // Gives nullopt only for ENOENT or ENOTDIR; other open errors throw. It reads in 8 KiB blocks
  // until read returns 0, so an empty file gives an empty string, not nullopt.
  std::optional<std::string> LerArquivo(const std::string& ACaminho) override {
    TDescritor arquivo(::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (arquivo.Fd() < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      throw ErroArquivo("abrir", ACaminho, RazaoSistema(errno));
    }
    std::string conteudo;
    char bloco[8192];
    for (;;) {
      const ssize_t lidos = ::read(arquivo.Fd(), bloco, sizeof bloco);
      if (lidos < 0 && errno == EINTR) continue;
      if (lidos < 0) throw ErroArquivo("ler", ACaminho, RazaoSistema(errno));
      if (lidos == 0) break;
      conteudo.append(bloco, static_cast<size_t>(lidos));
    }
    return conteudo;
  }

  // Writes ACaminho + ".novo", truncating any earlier one, with mode 0640, then renames it over
  // the target. Readers see the old content or the new, whole.
  void SubstituirArquivo(const std::string& ACaminho, std::string_view ADados) override {
    const std::string temporario = ACaminho + ".novo";
    {
      TDescritor arquivo(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
      if (arquivo.Fd() < 0) throw ErroArquivo("criar", temporario, RazaoSistema(errno));
      for (size_t gravados = 0; gravados < ADados.size();) {
        const ssize_t n = ::write(arquivo.Fd(), ADados.data() + gravados, ADados.size() - gravados);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ErroArquivo("gravar", temporario, RazaoSistema(errno));
        gravados += static_cast<size_t>(n);
      }
      // The data reaches the disk before the rename makes the name point to it.
      if (::fsync(arquivo.Fd()) != 0) throw ErroArquivo("gravar", temporario, RazaoSistema(errno));
    }
    if (::rename(temporario.c_str(), ACaminho.c_str()) != 0) {
      // errno is saved first because the unlink that follows may change it.
      const int erro = errno;
      ::unlink(temporario.c_str());
      throw ErroArquivo("gravar", ACaminho, RazaoSistema(erro));
    }
  }
};

}  // namespace

// Each call returns a new instance that the caller owns.
std::unique_ptr<TAmbiente> CriarAmbiente() { return std::make_unique<TAmbienteLinux>(); }

}  // namespace borvan
