/*
 * Runs programs for the end-to-end tests as child processes and reads what they leave behind.
 * TProcessoFilho builds the child's environment, redirects its standard streams to files and
 * throws at once when exec fails; AguardarFim then polls for the exit status, and the destructor
 * kills a child still running. TTravaArquivo and TTravaPortasNuvem hold file locks so one holder
 * at a time uses the fixed cloud ports, and TNuvemLocalFilho starts the local cloud and reads its
 * request log and JSONL. TTesteExecutavel::SetUp prepares the directory that IniciarServico then
 * starts the service from, under libfaketime and, in sanitizer builds, the AddressSanitizer
 * runtime.
 */
#include "e2e/executavel.h"

#include <fcntl.h>
#include <link.h>
#include <netdb.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace borvan::teste {

using namespace std::chrono_literals;

// Decodes a waitpid status: an exit with code 3 gives "saiu com 3"; a status that is neither an
// exit nor a signal death is shown as its raw number.
std::string DescreverStatus(int AStatus) {
  if (WIFEXITED(AStatus)) return "saiu com " + std::to_string(WEXITSTATUS(AStatus));
  if (WIFSIGNALED(AStatus)) return "morto pelo sinal " + std::to_string(WTERMSIG(AStatus));
  return "status " + std::to_string(AStatus);
}

// An empty status, a process still running when the wait gave up, is never a match.
bool SaiuCom(const std::optional<int>& AStatus, int ACodigo) {
  return AStatus && WIFEXITED(*AStatus) && WEXITSTATUS(*AStatus) == ACodigo;
}

// --- TProcessoFilho ----------------------------------------------------------

namespace {

// AComando as execve needs it: a path, searched on this process's PATH
// when it has no slash, as a shell would.
std::string CaminhoDoComando(const std::string& AComando) {
  // Empty PATH entries mean the current directory: with PATH "/a::/b", "isql-fb" tries /a/isql-fb,
  // ./isql-fb, then /b/isql-fb.
  if (AComando.find('/') != std::string::npos) return AComando;
  const char* caminhos = std::getenv("PATH");
  std::string lista = caminhos != nullptr ? caminhos : "/usr/bin:/bin";
  size_t inicio = 0;
  for (;;) {
    const size_t fim = lista.find(':', inicio);
    std::string diretorio = lista.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (diretorio.empty()) diretorio = ".";
    const std::string candidato = diretorio + "/" + AComando;
    if (::access(candidato.c_str(), X_OK) == 0) return candidato;
    if (fim == std::string::npos) return AComando;  // execve will say it is missing
    inicio = fim + 1;
  }
}

// A file descriptor closed on scope exit.
class TDescritorTeste {
 public:
  // Takes ownership of AFd; a negative value owns nothing.
  explicit TDescritorTeste(int AFd) : FFd(AFd) {}
  // Opens ACaminho (close-on-exec); throws std::runtime_error when it cannot.
  TDescritorTeste(const std::string& ACaminho, int AModo) : FFd(::open(ACaminho.c_str(), AModo | O_CLOEXEC, 0644)) {
    if (FFd < 0) throw std::runtime_error("cannot open " + ACaminho + ": " + std::strerror(errno));
  }
  ~TDescritorTeste() { Fechar(); }
  TDescritorTeste(const TDescritorTeste&) = delete;
  TDescritorTeste& operator=(const TDescritorTeste&) = delete;
  int Fd() const { return FFd; }
  // Sets -1 after closing, so a later call or the destructor does not close again.
  void Fechar() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

}  // namespace

TProcessoFilho::TProcessoFilho(const std::vector<std::string>& AArgumentos, const std::vector<std::string>& AAmbiente,
                               const std::string& ASaida, const std::string& AErros, bool AAcrescentar) {
  std::vector<std::string> ambiente;
  // True for an inherited variable the child must not get: the three service controls are dropped
  // whenever they are inherited, and so is any name AAmbiente sets, so AAmbiente wins. The match
  // is on name plus '=', so "PATH" does not drop "PATHX=...".
  auto sobreposta = [&AAmbiente](const std::string& AVariavel) {
    std::string nome = AVariavel.substr(0, AVariavel.find('='));
    if (nome == "BORVAN_CICLOS" || nome == "BORVAN_INTERVALO_MS" || nome == "NOTIFY_SOCKET") return true;
    return std::any_of(AAmbiente.begin(), AAmbiente.end(),
                       [&nome](const std::string& AOutra) { return AOutra.rfind(nome + "=", 0) == 0; });
  };
  for (char** variavel = environ; *variavel != nullptr; ++variavel)
    if (!sobreposta(*variavel)) ambiente.emplace_back(*variavel);
  ambiente.insert(ambiente.end(), AAmbiente.begin(), AAmbiente.end());

  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls.
  const std::string caminho = CaminhoDoComando(AArgumentos.at(0));
  std::vector<char*> argv, envp;
  // execve takes char*; the strings outlive the call because the child either execs or exits
  // before these vectors go.
  for (const auto& texto : AArgumentos) argv.push_back(const_cast<char*>(texto.c_str()));
  argv.push_back(nullptr);
  for (const auto& texto : ambiente) envp.push_back(const_cast<char*>(texto.c_str()));
  envp.push_back(nullptr);
  // Appending lets several starts share one output file; otherwise each start truncates it.
  const int modo = O_WRONLY | O_CREAT | (AAcrescentar ? O_APPEND : O_TRUNC);
  const TDescritorTeste entrada("/dev/null", O_RDONLY);
  const TDescritorTeste saida(ASaida, modo);
  const TDescritorTeste erros(AErros, modo);
  int canal[2];  // the child's exec error, if any; closed on exec
  if (::pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  const TDescritorTeste leitura(canal[0]);
  TDescritorTeste escrita(canal[1]);
  const pid_t pai = ::getpid();

  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (FPid == 0) {
    // A test process that dies, killed by a timeout, takes its children
    // along: no service or cloud outlives it on the fixed ports.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died before prctl took effect, no signal would ever come; a parent id other
    // than pai catches that race.
    if (::getppid() != pai) ::_exit(127);
    // dup2 copies do not carry close-on-exec, so 0, 1 and 2 survive exec while the originals
    // close.
    if (::dup2(entrada.Fd(), 0) >= 0 && ::dup2(saida.Fd(), 1) >= 0 && ::dup2(erros.Fd(), 2) >= 0)
      ::execve(caminho.c_str(), argv.data(), envp.data());
    // Reached only when a dup2 or execve failed; errno goes to the parent as a raw int.
    const int erro = errno;
    [[maybe_unused]] auto escritos = ::write(escrita.Fd(), &erro, sizeof erro);
    ::_exit(127);
  }
  escrita.Fechar();  // so that the read below ends at the child's exec
  int erro = 0;
  ssize_t lidos;
  // The read returns 0 once every write end is closed, here by the parent and at the child's exec,
  // or sizeof(int) when the child sent its errno; EINTR is retried.
  while ((lidos = ::read(leitura.Fd(), &erro, sizeof erro)) < 0 && errno == EINTR) {
  }
  // The failed child is reaped so no zombie stays, then the error is thrown, such as "isql-fb: No
  // such file or directory".
  if (lidos == static_cast<ssize_t>(sizeof erro)) {
    ::waitpid(FPid, nullptr, 0);
    throw std::runtime_error(AArgumentos[0] + ": " + std::strerror(erro));
  }
}

TProcessoFilho::~TProcessoFilho() {
  // Once reaped, the pid may belong to another process, so it is not killed.
  if (FStatus) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
}

void TProcessoFilho::Sinalizar(int ASinal) const {
  if (!FStatus) ::kill(FPid, ASinal);
}

// Polls every 20 ms until the child ends or ATempo passes; a zero ATempo checks once. The status
// is kept in FStatus, so later calls return it at once; nullopt means still running.
std::optional<int> TProcessoFilho::AguardarFim(std::chrono::milliseconds ATempo) {
  auto limite = TRelogio::now() + ATempo;
  while (!FStatus) {
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FStatus = status;
      break;
    }
    if (TRelogio::now() >= limite) break;
    std::this_thread::sleep_for(20ms);
  }
  return FStatus;
}

// --- ports and locks ---------------------------------------------------------

bool PortaResponde(const std::string& AEndereco, int APorta) {
  // Numeric host and port only, with no name lookup; only the first address is tried, and a
  // successful TCP connect counts as an answer.
  addrinfo dica{};
  dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* enderecos = nullptr;
  if (::getaddrinfo(AEndereco.c_str(), std::to_string(APorta).c_str(), &dica, &enderecos) != 0)
    throw std::runtime_error("not a numeric address: " + AEndereco);
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> dono(enderecos, &::freeaddrinfo);
  int descritor = ::socket(enderecos->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descritor < 0) return false;
  bool responde = ::connect(descritor, enderecos->ai_addr, enderecos->ai_addrlen) == 0;
  ::close(descritor);
  return responde;
}

// The exclusive flock lives as long as the descriptor, so the destructor's close releases it; a
// lock never obtained closes the file and throws.
TTravaArquivo::TTravaArquivo(const std::string& ACaminho) {
  FDescritor = ::open(ACaminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (FDescritor < 0) throw std::runtime_error("cannot open " + ACaminho);
  const auto inicio = TRelogio::now();
  if (!Aguardar([&] { return ::flock(FDescritor, LOCK_EX | LOCK_NB) == 0; }, 120s, 50ms)) {
    ::close(FDescritor);
    throw std::runtime_error(ACaminho + " stays locked");
  }
  // Another build directory's tests had it: say so, or the wait would
  // read as this test's own slowness.
  if (const auto espera = TRelogio::now() - inicio; espera >= 1s)
    std::fprintf(stderr, "[e2e] waited %.1f s for %s\n", std::chrono::duration<double>(espera).count(),
                 ACaminho.c_str());
}

TTravaArquivo::~TTravaArquivo() { ::close(FDescritor); }

// Each cloud port has its own lock file, held for this object's lifetime.
TTravaPortasNuvem::TTravaPortasNuvem()
    : FQuenda("/tmp/borvan-nuvem-teste-8090.lock"), FLumio("/tmp/borvan-nuvem-teste-8091.lock") {}

// --- TNuvemLocalFilho --------------------------------------------------------

TNuvemLocalFilho::TNuvemLocalFilho(const TDiretorioTemporario& ADiretorio, std::vector<std::string> AOpcoes)
    : FPedidos(ADiretorio.Arquivo("nuvem.log")),
      FJsonl(ADiretorio.Arquivo("nuvem.jsonl")),
      FErros(ADiretorio.Arquivo("nuvem.err")),
      FOpcoes(std::move(AOpcoes)) {
  // The cloud is started by the constructor itself.
  Subir();
}

TNuvemLocalFilho::~TNuvemLocalFilho() {
  if (!FProcesso) return;
  // SIGTERM asks for an orderly exit; a child still running after 5 s is killed by the
  // TProcessoFilho destructor when FProcesso goes.
  FProcesso->Sinalizar(SIGTERM);
  FProcesso->AguardarFim(5s);
}

void TNuvemLocalFilho::Subir() {
  std::vector<std::string> argumentos = {NUVEM_LOCAL_EXECUTAVEL, "--jsonl", FJsonl};
  argumentos.insert(argumentos.end(), FOpcoes.begin(), FOpcoes.end());
  auto limite = TRelogio::now() + 30s;
  for (;;) {
    // Its output is kept across starts; only this start's banner counts,
    // and only our own child's: another program may answer on the ports.
    const size_t inicio = Pedidos().size();
    FProcesso = std::make_unique<TProcessoFilho>(argumentos, std::vector<std::string>{}, FPedidos, FErros, true);
    bool pronta = Aguardar([&] { return Pedidos().find("Lumio: http://", inicio) != std::string::npos; },
                           *FProcesso, 10s);
    // Banner seen and the child still alive: ready. A banner from a child that already exited
    // means another program answered on the ports.
    if (pronta && FProcesso->Rodando()) return;
    // Alive but silent for 10 s, or past the overall 30 s, is a failure; a child that exited, for
    // example with its ports busy, is retried after 500 ms.
    if (FProcesso->Rodando() || TRelogio::now() >= limite)
      throw std::runtime_error("NuvemLocal did not start: " + Pedidos().substr(inicio) + LerArquivo(FErros));
    FProcesso.reset();
    std::this_thread::sleep_for(500ms);
  }
}

// An abrupt loss of the cloud; FProcesso is left empty, so the destructor then does nothing.
void TNuvemLocalFilho::Derrubar() {
  if (!FProcesso) return;
  FProcesso->Sinalizar(SIGKILL);
  FProcesso->AguardarFim(5s);
  FProcesso.reset();
}

void TNuvemLocalFilho::Controlar(int APorta, const std::string& AComando) {
  httplib::Client cliente("127.0.0.1", APorta);
  auto resultado = cliente.Post(("/controle/" + AComando).c_str());
  if (!resultado || resultado->status != 200) throw std::runtime_error("control " + AComando + " failed");
}

std::string TNuvemLocalFilho::Pedidos() const { return LerArquivo(FPedidos); }

std::vector<std::string> TNuvemLocalFilho::LinhasJsonl() const {
  std::vector<std::string> linhas;
  std::string texto = LerArquivo(FJsonl);
  size_t inicio = 0;
  // Only lines ended by '\n' are kept; a trailing line still being written is dropped.
  for (size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  return linhas;
}

// --- the service -------------------------------------------------------------

std::vector<std::string> LinhasDoLog(const std::string& ACaminho) {
  std::vector<std::string> linhas;
  std::string texto = LerArquivo(ACaminho);
  size_t inicio = 0;
  for (size_t fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
    std::string linha = texto.substr(inicio, fim - inicio);
    // A line starting "hh:mm:ss - " loses those 11 characters: "12:00:03 - INFO: Serviço
    // iniciado." becomes "INFO: Serviço iniciado.". Other lines keep a "sem hora: " marker so
    // comparisons with expected lines fail visibly.
    bool comHora = linha.size() > 11 && linha[2] == ':' && linha[5] == ':' && linha.compare(8, 3, " - ") == 0;
    linhas.push_back(comHora ? linha.substr(11) : "sem hora: " + linha);
  }
  // Text after the last CR LF is kept, marked, for the same reason.
  if (inicio < texto.size()) linhas.push_back("sem CR LF: " + texto.substr(inicio));
  return linhas;
}

void CarregarEsquemaExemplo(const std::string& ATextoConexao, const TDiretorioTemporario& ADiretorio) {
  TProcessoFilho isql({"isql-fb", "-q", "-bail", "-ch", "UTF8", ATextoConexao, "-i", BORVAN_ESQUEMA_EXEMPLO},
                      {"ISC_USER=SYSDBA", "ISC_PASSWORD=quillfern"}, ADiretorio.Arquivo("isql.out"),
                      ADiretorio.Arquivo("isql.err"));
  auto status = isql.AguardarFim(60s);
  std::string saida = LerArquivo(ADiretorio.Arquivo("isql.out")) + LerArquivo(ADiretorio.Arquivo("isql.err"));
  // A failure is an exit other than 0, a run past 60 s, or "Statement failed" anywhere in the
  // output.
  if (!SaiuCom(status, 0) || saida.find("Statement failed") != std::string::npos)
    throw std::runtime_error("schema: " + (status ? DescreverStatus(*status) : "still running") + "\n" + saida);
}

namespace {

// The service's wall clock: a fixed day, from noon.
constexpr const char* KInicioRelogio = "2026-03-15 12:00:00";

std::string LibFaketime() {
  // The first of these paths that exists is used.
  for (const char* caminho : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                              "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                              "/usr/lib/faketime/libfaketimeMT.so.1"})
    if (std::filesystem::exists(caminho)) return caminho;
  throw std::runtime_error("libfaketime not found (Debian package faketime)");
}

// The AddressSanitizer runtime this test program runs with, if any. The
// service of the same build has it too, and it must come first among the
// preloaded libraries.
std::string RuntimeSanitizador() {
  std::string caminho;
  ::dl_iterate_phdr(
      [](dl_phdr_info* AInfo, size_t, void* ACaminho) {
        const std::string nome = AInfo->dlpi_name != nullptr ? AInfo->dlpi_name : "";
        // Returning 1 stops the walk at the first libasan; the path stays empty outside sanitizer
        // builds.
        if (nome.find("/libasan.so") == std::string::npos) return 0;
        *static_cast<std::string*>(ACaminho) = nome;
        return 1;
      },
      &caminho);
  return caminho;
}

}  // namespace

std::string TTesteExecutavel::DataDoServico() {
  const std::string dia(KInicioRelogio, 10);  // yyyy-mm-dd
  // "2026-03-15" becomes "15/03/2026".
  return dia.substr(8, 2) + "/" + dia.substr(5, 2) + "/" + dia.substr(0, 4);
}

void TTesteExecutavel::SetUp() {
  // The service runs from this copy, so its own directory is the test's temporary one; SetUp must
  // run before IniciarServico, which starts the copy and uses lsan.supp.
  std::filesystem::copy_file(BORVAN_EXECUTAVEL, FDiretorio.Arquivo("BorvanService"));
  GravarArquivo(FDiretorio.Arquivo("Eh.Programador"), "");
  // For sanitizer builds: libfbclient keeps its login numbers and
  // converters for the life of the process; nothing else is excused.
  GravarArquivo(FDiretorio.Arquivo("lsan.supp"), "leak:libtommath.so\nleak:iconv_open\n");
}

std::unique_ptr<TProcessoFilho> TTesteExecutavel::IniciarServico(std::vector<std::string> AAmbiente,
                                                                 std::vector<std::string> AAntes) const {
  AAmbiente.push_back("LSAN_OPTIONS=suppressions=" + FDiretorio.Arquivo("lsan.supp"));
  // Zero leaves the service's own interval, since the inherited BORVAN_INTERVALO_MS is always
  // dropped.
  if (FIntervaloMs > 0) AAmbiente.push_back("BORVAN_INTERVALO_MS=" + std::to_string(FIntervaloMs));
  // Preloaded through env, right before the service, so that a command in
  // AAntes does not run with it.
  std::string preload = LibFaketime();
  if (const std::string asan = RuntimeSanitizador(); !asan.empty()) preload = asan + " " + preload;
  // The command becomes AAntes, then env with the preload and clock settings, then the service.
  // "@" starts the clock at KInicioRelogio and lets it run on; the monotonic clock stays real, so
  // the service's waits and timeouts take real time.
  AAntes.insert(AAntes.end(), {"env", "LD_PRELOAD=" + preload, "FAKETIME=@" + std::string(KInicioRelogio),
                               "FAKETIME_DONT_FAKE_MONOTONIC=1", FDiretorio.Arquivo("BorvanService")});
  // Output is appended, so stderr gathers every start of one test and
  // VerificarSemRelatoDeSanitizador sees them all.
  return std::make_unique<TProcessoFilho>(AAntes, AAmbiente, FDiretorio.Arquivo("servico.out"),
                                          FDiretorio.Arquivo("servico.err"), true);
}

void TTesteExecutavel::VerificarSemRelatoDeSanitizador() const {
  std::string erros = LerArquivo(FDiretorio.Arquivo("servico.err"));
  // The whole accumulated stderr is searched, so a report from any earlier start in the same test
  // also fails.
  EXPECT_EQ(erros.find("Sanitizer"), std::string::npos) << erros;
  EXPECT_EQ(erros.find("runtime error"), std::string::npos) << erros;
}

}  // namespace borvan::teste
