// What the measurements of the benchmark share: the service's environment
// with a work directory standing for the executable's, the files it
// reads there, isql-fb for the few writes, and the Firebird server's CPU.
#pragma once

#include <chrono>
#include <string>

#include "platform/plataforma.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan::bench {

TAmbiente& AmbienteReal();

// The environment of the service with ADiretorio as the executable's
// directory.
class TAmbienteBench : public TAmbienteWrapper {
 public:
  explicit TAmbienteBench(std::string ADiretorio)
      : TAmbienteWrapper(AmbienteReal()), FDiretorio(std::move(ADiretorio)) {}
  std::string DiretorioExecutavel() override { return FDiretorio; }
  std::string CaminhoExecutavel() override { return FDiretorio + "/BorvanService"; }

 private:
  std::string FDiretorio;
};

// Throws std::runtime_error when the file cannot be written.
void GravarArquivo(const std::string& ACaminho, const std::string& ATexto);

// ADiretorio with the connection definition "Borvan" for ABanco on the
// local server and the developer marker; any earlier log is removed.
void PrepararDiretorio(const std::string& ADiretorio, const std::string& ABanco);

// Runs AScript through AIsql as sysdba on localhost:ABanco. Throws
// std::runtime_error with isql-fb's output when a statement failed.
void RodarIsql(const std::string& AIsql, const std::string& ABanco, const std::string& AScript,
               const std::string& ADiretorioTrabalho);

// Enrolls companies 1..AEmpresas of ABanco (the 200-company database) in
// both clouds, and no other.
void InscreverEmpresas(const std::string& AIsql, const std::string& ABanco, int AEmpresas,
                       const std::string& ADiretorioTrabalho);

// Every post is accepted unread, its answer AAtrasoPost late over HTTP (a
// cloud far away; at once in memory); a mark query answers AMarca, the
// options digest query ACodigoMd5, both at once.
void ResponderSemLer(TNuvemLocal& ANuvem, const std::string& AMarca, const std::string& ACodigoMd5,
                     std::chrono::milliseconds AAtrasoPost = std::chrono::milliseconds(0));

// User + system seconds the Firebird server processes have spent, read
// from the kernel's CPU clock of each process (nanoseconds; /proc's 10 ms
// ticks where that clock cannot be read). The server serves every client
// on the machine: a difference taken around a piece of work holds what
// others made it do meanwhile.
double CpuServidorFirebird();

}  // namespace borvan::bench
