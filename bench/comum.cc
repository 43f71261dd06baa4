/*
 * Sets up and drives what the benchmark runs around the service: a work directory the service
 * reads as its own, an isql-fb child process for the few database writes, scripted cloud answers,
 * and the Firebird server's CPU time. PrepararDiretorio must run before the service starts, since
 * it writes the connection definitions and the marker there. RodarIsql writes its script into the
 * given work directory, runs isql-fb, and reads its combined output through a pipe.
 * InscreverEmpresas uses RodarIsql to reset enrollment. CpuServidorFirebird sums every matching
 * server process, so callers take differences around a piece of work.
 */
#include "bench/comum.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace borvan::bench {

TAmbiente& AmbienteReal() {
  // Built once, on the first call, and kept for the whole process; every TAmbienteBench wraps this
  // same instance.
  static const auto real = CriarAmbiente();
  return *real;
}

void GravarArquivo(const std::string& ACaminho, const std::string& ATexto) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << ATexto;
  // The stream state after the write covers both a failed open and a failed write, so this one
  // check reports either.
  if (!arquivo) throw std::runtime_error("cannot write " + ACaminho);
}

void PrepararDiretorio(const std::string& ADiretorio, const std::string& ABanco) {
  // The result is ignored, so an existing directory is reused; if it cannot be made, the first
  // GravarArquivo below throws.
  mkdir(ADiretorio.c_str(), 0755);
  GravarArquivo(ADiretorio + "/ConnectionDefs.ini",
                "[Borvan]\nDriverID=FB\nServer=localhost\nDatabase=" + ABanco + "\nCharacterSet=UTF8\n");
  GravarArquivo(ADiretorio + "/Eh.Programador", "");
  // With the old log gone, a later scan of it sees only this run's lines; unlink simply fails when
  // there is no log.
  unlink((ADiretorio + "/BorvanService.log").c_str());
}

void RodarIsql(const std::string& AIsql, const std::string& ABanco, const std::string& AScript,
               const std::string& ADiretorioTrabalho) {
  const std::string entrada = ADiretorioTrabalho + "/entrada.sql";
  GravarArquivo(entrada, AScript);
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe failed");
  const pid_t filho = fork();
  if (filho < 0) throw std::runtime_error("fork failed");
  if (filho == 0) {
    // Both stdout and stderr go into the pipe, so isql-fb's error messages land in the text
    // searched after it exits.
    dup2(tubo[1], 1);
    dup2(tubo[1], 2);
    close(tubo[0]);
    close(tubo[1]);
    const std::string banco = "localhost:" + ABanco;
    execl(AIsql.c_str(), AIsql.c_str(), "-q", "-bail", "-ch", "UTF8", "-user", "sysdba", "-password",
          "quillfern", banco.c_str(), "-i", entrada.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 makes the parent's exit-status check throw.
    _exit(127);
  }
  // The parent closes its copy of the write end, or read would never see end of file and the loop
  // below would block.
  close(tubo[1]);
  std::string saida;
  char pedaco[4096];
  // The pipe is drained before waitpid, because waiting first could deadlock once the child fills
  // the pipe's buffer.
  for (ssize_t lidos; (lidos = read(tubo[0], pedaco, sizeof pedaco)) > 0;) saida.append(pedaco, lidos);
  close(tubo[0]);
  int status = 0;
  waitpid(filho, &status, 0);
  // isql-fb may end with 0 after a failed statement; its words tell.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || saida.find("Statement failed") != std::string::npos ||
      saida.find("SQLSTATE = ") != std::string::npos) {
    throw std::runtime_error(AIsql + " failed on " + ABanco + ":\n" + saida);
  }
}

void InscreverEmpresas(const std::string& AIsql, const std::string& ABanco, int AEmpresas,
                       const std::string& ADiretorioTrabalho) {
  const std::string k = std::to_string(AEmpresas);
  // Both tables are emptied and refilled in one script with one commit. With AEmpresas = 3, QUENDA
  // and LUMIO each end up with rows for companies 1, 2 and 3 only, with ids such as 'quenda-2' and
  // 'lumio-2'.
  RodarIsql(AIsql, ABanco,
            "delete from QUENDA; delete from LUMIO;\n"
            "insert into QUENDA (EMPRESA, GRUPO_ID, EMPRESA_ID) select EMPRESA, 'grupo-1', 'quenda-' || "
            "EMPRESA from EMPRESAS where EMPRESA <= " + k + ";\n"
            "insert into LUMIO (EMPRESA, EMPRESA_ID) select EMPRESA, 'lumio-' || EMPRESA from EMPRESAS "
            "where EMPRESA <= " + k + ";\ncommit;\n",
            ADiretorioTrabalho);
}

void ResponderSemLer(TNuvemLocal& ANuvem, const std::string& AMarca, const std::string& ACodigoMd5,
                     std::chrono::milliseconds AAtrasoPost) {
  ANuvem.RespondaCom([AMarca, ACodigoMd5, AAtrasoPost](const std::string& AMetodo, const std::string& ARecurso,
                                                       const std::string&) -> TRespostaNuvem {
    // Any method other than GET counts as a post and gets the default response, held back by
    // AAtrasoPost.
    if (AMetodo != "GET") {
      TRespostaNuvem aceito;
      aceito.Retencao = AAtrasoPost;
      return aceito;
    }
    // A GET whose resource contains /maxCodAtualizacao/ gets the mark; every other GET gets the
    // digest.
    return {200, ARecurso.find("/maxCodAtualizacao/") != std::string::npos ? AMarca : ACodigoMd5};
  });
}

namespace {

std::vector<pid_t> ProcessosFirebird() {
  std::vector<pid_t> processos;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return processos;
  while (dirent* item = readdir(dir)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    std::ifstream comm(std::string("/proc/") + item->d_name + "/comm");
    std::string nome;
    std::getline(comm, nome);
    // If a process exits between readdir and the read, nome stays empty and the process is
    // skipped.
    if (nome == "firebird" || nome == "fbserver" || nome == "fb_smp_server") {
      processos.push_back(static_cast<pid_t>(std::stol(item->d_name)));
    }
  }
  closedir(dir);
  return processos;
}

double CpuPorTiques(pid_t AProcesso) {
  std::ifstream stat("/proc/" + std::to_string(AProcesso) + "/stat");
  std::string linha;
  std::getline(stat, linha);
  // The command name in parentheses may hold spaces, so fields are counted from the last ')'.
  // Skipping two characters lands on field 3. Fields 14 and 15, utime and stime, are clock ticks:
  // with 100 ticks per second, 250 + 50 gives 3.0 s.
  const size_t fim = linha.rfind(')');
  if (fim == std::string::npos) return 0;
  std::istringstream campos(linha.substr(fim + 2));
  std::string campo;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && campos >> campo; ++i) {
    if (i == 14) utime = std::stoul(campo);
    if (i == 15) stime = std::stoul(campo);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

double CpuServidorFirebird() {
  double total = 0;
  for (const pid_t processo : ProcessosFirebird()) {
    clockid_t relogio;
    timespec tempo{};
    // When either clock call fails, the coarser tick count from /proc/<pid>/stat is used instead.
    if (clock_getcpuclockid(processo, &relogio) == 0 && clock_gettime(relogio, &tempo) == 0) {
      total += static_cast<double>(tempo.tv_sec) + static_cast<double>(tempo.tv_nsec) / 1e9;
    } else {
      total += CpuPorTiques(processo);
    }
  }
  return total;
}

}  // namespace borvan::bench
