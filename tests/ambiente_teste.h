// An environment for tests: the platform's real one, with the executable's
// directory, the clock, the machine identity and the event log replaced.
// A test passes it to what it builds, like main passes the real one.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ambiente.h"
#include "platform/plataforma.h"

namespace borvan::teste {

class TAmbienteTeste : public TAmbienteWrapper {
 public:
  // ADiretorio stands for the executable's directory.
  explicit TAmbienteTeste(std::string ADiretorio)
      : TAmbienteWrapper(Real()), FDiretorio(std::move(ADiretorio)) {}

  // The platform's own environment, shared by every test of the process.
  static TAmbiente& Real() {
    static const auto real = CriarAmbiente();
    return *real;
  }

  std::string DiretorioExecutavel() override { return FDiretorio; }
  std::string CaminhoExecutavel() override { return CaminhoAoLadoDoExecutavel("BorvanService"); }
  std::string NomeComputador() override {
    return FNomeComputador ? *FNomeComputador : TAmbienteWrapper::NomeComputador();
  }
  std::string IPLocal() override { return FIPLocal ? *FIPLocal : TAmbienteWrapper::IPLocal(); }
  TDataHora Agora() override { return FAgora ? *FAgora : TAmbienteWrapper::Agora(); }
  void RegistrarEventoSistema(const std::string& AOrigem, const std::string& AMensagem,
                              TTipoEvento ATipo) override {
    Eventos.emplace_back(AOrigem, AMensagem);
    TiposEventos.push_back(ATipo);
  }

  // Fixes the clock (nullopt: the real one).
  void DefinirAgora(std::optional<TDataHora> AAgora) { FAgora = std::move(AAgora); }
  void DefinirNomeComputador(std::string ANome) { FNomeComputador = std::move(ANome); }
  void DefinirIPLocal(std::string AIP) { FIPLocal = std::move(AIP); }

  // What reached the event log: (source, message), and each one's kind.
  std::vector<std::pair<std::string, std::string>> Eventos;
  std::vector<TTipoEvento> TiposEventos;

 private:
  std::string FDiretorio;
  std::optional<TDataHora> FAgora;
  std::optional<std::string> FNomeComputador;
  std::optional<std::string> FIPLocal;
};

}  // namespace borvan::teste
