// The service host on Linux: systemd.
#pragma once

#include <string>
#include <vector>

#include "platform/hospedeiro.h"

namespace borvan {

// Registration writes a unit file into ADiretorioUnidades and runs
// systemctl as AComandoSystemctl (looked up through PATH when it has no
// "/"); Executar runs in the foreground until SIGTERM or SIGINT and tells
// systemd READY=1, STATUS= and STOPPING=1 (no-ops outside systemd).
class THospedeiroSystemd : public THospedeiroServico {
 public:
  explicit THospedeiroSystemd(std::string ADiretorioUnidades = "/etc/systemd/system",
                              std::string AComandoSystemctl = "systemctl");

  int Executar(TServicoHospedado& AServico) override;
  void Instalar(const TConfiguracaoServico& AConfiguracao) override;
  void Desinstalar(const TConfiguracaoServico& AConfiguracao) override;

  // The unit text Instalar writes.
  std::string TextoUnidade(const TConfiguracaoServico& AConfiguracao) const;
  // The unit of the local Firebird server: firebird3.0.service unless
  // another known Firebird unit is installed instead.
  std::string UnidadeFirebird() const;

 private:
  void NotificarStatus(const std::string& ATexto);

  std::string FDiretorioUnidades;
  std::string FComandoSystemctl;
};

// The Firebird server's unit among those installed in ADiretorios (the
// known names in order of preference); firebird3.0.service when none is.
std::string EscolherUnidadeFirebird(const std::vector<std::string>& ADiretorios);

}  // namespace borvan
