// BorvanService: INSTALL/UNINSTALL register the service with the platform's
// service manager, CHECK examines the installation, STATUS shows where each
// company stands; any other start runs it as that manager's service.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/plataforma.h"
#include "service/linha_comando.h"
#include "service/principal_service.h"
#include "service/situacao.h"
#include "service/verificacao.h"

namespace {

using namespace borvan;

// Test and demo channels, never configuration: BORVAN_CICLOS=N stops after
// N cycles, BORVAN_INTERVALO_MS=T waits T ms between cycles instead of 10 s.
long NumeroDoAmbiente(const char* ANome) {
  const char* texto = std::getenv(ANome);
  if (texto == nullptr || *texto == '\0') return 0;
  char* fim = nullptr;
  const long valor = std::strtol(texto, &fim, 10);
  return (*fim == '\0' && valor > 0) ? valor : 0;
}

TTemporizacao Temporizacao() {
  TTemporizacao tempo;
  tempo.CiclosMaximos = NumeroDoAmbiente("BORVAN_CICLOS");
  if (const long intervalo = NumeroDoAmbiente("BORVAN_INTERVALO_MS"); intervalo > 0)
    tempo.IntervaloMs = intervalo;
  return tempo;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto ambiente = CriarAmbiente();
    auto hospedeiro = CriarHospedeiro(*ambiente);
    const TLinhaComando linha = InterpretarLinhaComando(argc, argv);
    if (linha.Acao == TAcaoLinhaComando::Verificar) {
      auto http = CriarFabricaHttp();
      return ExecutarVerificacao(*ambiente, *http, std::cout);
    }
    if (linha.Acao == TAcaoLinhaComando::Situacao) {
      auto http = CriarFabricaHttp();
      TOpcoesSituacao opcoes;
      opcoes.Json = linha.Json;
      return ExecutarSituacao(*ambiente, *http, std::cout, opcoes);
    }
    if (linha.Acao != TAcaoLinhaComando::Executar) {
      return ExecutarInstalacao(linha, *hospedeiro, ambiente->CaminhoExecutavel(), std::cout,
                                std::cerr);
    }
    auto http = CriarFabricaHttp();
    TBorvanSistemas servico(*ambiente, *http, Temporizacao());
    return hospedeiro->Executar(servico);
  } catch (const std::exception& erro) {
    std::cerr << erro.what() << '\n';
    return 1;
  }
}
