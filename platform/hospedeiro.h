// The service-host seam: what runs the service for the operating system's
// service manager, and registers it there. The host owns the process's
// life as a service: the start, the loop "wait, run one cycle" until a
// stop request, and the state reports. On Linux the host is systemd
// (hospedeiro_systemd.cc): it calls the service from main's thread. A
// host may instead be called by its manager on a thread of its own; the
// service sees no difference.
#pragma once

#include <string>
#include <vector>

namespace borvan {

// How often the service cycles.
struct TTemporizacao {
  // Between the end of one cycle and the start of the next.
  long IntervaloMs = 10000;
  // 0: until stopped. N > 0: the host stops by itself after N cycles (a
  // channel of the demo and the tests, never of the configuration).
  long CiclosMaximos = 0;
};

// The service as the host sees it. All calls come from one thread, one at
// a time.
class TServicoHospedado {
 public:
  virtual ~TServicoHospedado() = default;
  // The start sequence. False when the start failed; the failure was
  // already logged and reported as the service wants it.
  virtual bool Iniciar() = 0;
  // One cycle. Never throws: a failure was logged and reported inside.
  virtual void Ciclo() = 0;
  // A short line for the service manager: what the service is doing and
  // how its last cycle went.
  virtual std::string Status() = 0;
  virtual TTemporizacao Temporizacao() = 0;
};

// The fixed registration settings of the service.
struct TConfiguracaoServico {
  std::string Nome;          // "BorvanSistemas"
  std::string NomeExibicao;  // "Borvan Sistemas Ltda"
  std::string Descricao;     // "Envia dados do sistema Borvan para a nuvem."
  std::string Executavel;    // absolute path of the executable
  // The sources the service reports to the system event log under, where
  // the platform wants them registered ("BorvanSistemas", "BorvanService").
  std::vector<std::string> OrigensEventos;
};

class THospedeiroServico {
 public:
  virtual ~THospedeiroServico() = default;

  // Runs AServico as the service until the manager stops it: Iniciar, then
  // "wait the interval, Ciclo" until a stop request, which ends the
  // wait at once but never a running cycle. Returns the process exit
  // status: 0 after a stop, non-zero when the start failed or the process
  // was not started by the service manager where that can be told.
  virtual int Executar(TServicoHospedado& AServico) = 0;

  // Registers the service for automatic start after the local database
  // server. Throws EBorvanErro with the reason on failure.
  virtual void Instalar(const TConfiguracaoServico& AConfiguracao) = 0;
  // Removes the registration of AConfiguracao.Nome and what Instalar
  // registered beside it. Throws EBorvanErro on failure.
  virtual void Desinstalar(const TConfiguracaoServico& AConfiguracao) = 0;
};

}  // namespace borvan
