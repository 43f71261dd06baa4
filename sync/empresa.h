// One company enrolled in one cloud, and what the service learned of it
// today: the per-entity high-water marks and the options digest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace borvan {

struct TEntidade;

class TEmpresa {
 public:
  std::string Id;       // the company's id in the cloud (EMPRESA_ID)
  std::string GrupoId;  // Quenda group id (GRUPO_ID); empty for Lumio
  int32_t LocalId = 0;  // local company number (EMPRESA)
  std::string CodigoMd5Opcao;  // digest of the options last sent

  // The highest COD_ATUALIZACAO of AEntidade the cloud is known to hold;
  // 0 = not learned. One mark per entity of the table, whatever it holds;
  // each cloud has its own companies, so its own marks.
  int32_t& Marca(const TEntidade& AEntidade) { return FMarcas[&AEntidade]; }
  int32_t Marca(const TEntidade& AEntidade) const {
    const auto marca = FMarcas.find(&AEntidade);
    return marca == FMarcas.end() ? 0 : marca->second;
  }

 private:
  std::map<const TEntidade*, int32_t> FMarcas;
};

// An owning list of companies, in load order; duplicates allowed.
using TListaEmpresas = std::vector<std::unique_ptr<TEmpresa>>;

}  // namespace borvan
