// The sends that stop. A cloud that refuses a row blocks its pass (one
// cloud, one company) at that entity on every tick, by design: the row is
// sent again until the cloud takes it. Three ticks in a row at the same
// entity make it a stall, which the system log gets once, and once more
// when the pass goes through again; the status line counts the stalls.
// An outage of the database and a log that cannot be written are not
// stalls: their own lines report them.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/ambiente.h"
#include "base/data_hora.h"
#include "cloud/cliente_nuvem.h"
#include "sync/empresa.h"
#include "sync/entidades.h"

namespace borvan {

// One stalled pass, as the service last wrote it beside the executable
// (ARQUIVO_ENVIOS_PARADOS), for /STATUS.
struct TEnvioParado {
  std::string Nuvem;      // "Quenda" or "Lumio"
  int32_t Empresa = 0;    // local company number
  std::string EmpresaId;  // the company's id in the cloud
  std::string Tabela;     // the entity's table
  std::string Desde;      // first failure, "dd/mm/aaaa hh:mm:ss"
  int Ciclos = 0;         // failing ticks in a row
  std::string Erro;       // the latest error, one line
};

inline constexpr const char* ARQUIVO_ENVIOS_PARADOS = "BorvanService.parados";

// The stalled passes of the file beside the executable; none when there is
// no file. Lines that are not whole are left out.
std::vector<TEnvioParado> LerEnviosParados(TAmbiente& AAmbiente);

class TEnviosParados {
 public:
  // Failing ticks in a row at one entity that make a stall.
  static constexpr int CICLOS_PARADO = 3;

  // AAmbiente (event log, the file beside the executable) must outlive it.
  explicit TEnviosParados(TAmbiente& AAmbiente) : FAmbiente(AAmbiente) {}

  // The pass of ANuvem for AEmpresa ended at AEntidade with AErro at
  // AAgora. The third tick in a row at the same entity writes one warning
  // to the system log; later ticks only keep the latest error.
  void Falhou(TNuvem ANuvem, const TEmpresa& AEmpresa, const TEntidade& AEntidade, const std::string& AErro,
              const TDataHora& AAgora);
  // The pass ran every step at AAgora. A stall ends with one information
  // entry saying how long it lasted.
  void Concluiu(TNuvem ANuvem, const TEmpresa& AEmpresa, const TDataHora& AAgora);

  // "; 2 envios parados, o mais antigo desde 10:32 (Lumio produtos empresa
  // 4417)" for the status line; empty without stalls.
  std::string TextoStatus() const;

 private:
  struct TFalhas {
    const TEntidade* Entidade = nullptr;
    TDataHora Desde;
    int Ciclos = 0;
    std::string Erro;
    bool Avisado = false;  // the warning went out: a stall
  };
  // Cloud, local company number, cloud id.
  using TChave = std::tuple<TNuvem, int32_t, std::string>;

  // The stalls, beside the executable; a failure to write is only a hint
  // lost (/STATUS then shows no error), never a failed tick.
  void Gravar();

  TAmbiente& FAmbiente;
  std::map<TChave, TFalhas> FFalhas;
};

}  // namespace borvan
