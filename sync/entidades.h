// The entity table: every business entity the service sends, one entry
// each, with its table, its statements, its log texts, its row-to-JSON
// mapping and its resources in each cloud that receives it. The passes of
// the cycle, /CHECK, the benchmark and the companies' marks all read it;
// adding an entity is adding its entry to sync/entidades.cc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/data_hora.h"
#include "cloud/cliente_nuvem.h"
#include "sync/empresa.h"
#include "sync/linha_json.h"

namespace borvan {

class TSincronizador;
struct TEntidade;

// Resource paths of one entity in one cloud, letter for letter: the GET
// the company id is appended to (the mark's "maxCodAtualizacao", or the
// options digest) and the POST of the rows.
struct TRecurso {
  const char* Consulta;
  const char* Envio;
};

// One entity towards one cloud.
struct TCaminho {
  TRecurso Recurso;
  // Logged before the rows go out (the company id follows) and after
  // (the new mark follows).
  const char* TextoAbertura;
  const char* TextoFechamento;
  // The statement of the rows above the mark, in ascending
  // COD_ATUALIZACAO, with the parameters :EMPRESA and, where it has it,
  // :COD_ATUALIZACAO. Two entities put their limit into the text:
  // MontarSql builds it from the mark and the local date and time.
  const char* Sql = nullptr;
  std::string (*MontarSql)(int32_t AMarca, const TDataHora& AAgora) = nullptr;
  // Writes the members of one row's object.
  void (*Montar)(TLinhaJson& ALinha, const TEmpresa& AEmpresa) = nullptr;
  // Every batch, exactly as it is posted, goes to the log first.
  bool RegistrarLotes = false;
  // A run of its own in place of the shared one (the options, detected by
  // a digest rather than by a mark), and what its statement reads, in
  // /CHECK's words.
  void (*ExecutarProprio)(TSincronizador& ASincronizador, const TEntidade& AEntidade, TNuvem ANuvem) = nullptr;
  const char* Leitura = "";

  // The statement for the mark AMarca at AAgora.
  std::string Instrucao(int32_t AMarca, const TDataHora& AAgora) const {
    return MontarSql != nullptr ? MontarSql(AMarca, AAgora) : std::string(Sql);
  }
};

struct TEntidade {
  // As an administrator reads it ("Clientes").
  const char* Nome;
  // The table whose COD_ATUALIZACAO the mark follows; it names the entity.
  const char* Tabela;
  // Appended to the decision's statements: the rows that count at all
  // (only valid invoices are sales).
  const char* FiltroMaximo = "";
  std::optional<TCaminho> Quenda = std::nullopt;
  std::optional<TCaminho> Lumio = std::nullopt;

  // The path towards ANuvem; nullptr when that cloud does not receive the
  // entity.
  const TCaminho* Caminho(TNuvem ANuvem) const {
    const std::optional<TCaminho>& caminho = ANuvem == TNuvem::Quenda ? Quenda : Lumio;
    return caminho ? &*caminho : nullptr;
  }
};

// The steps of each pass, in the order the cycle runs them for every
// company.
struct TPassos {
  std::vector<const TEntidade*> Quenda;
  std::vector<const TEntidade*> Lumio;

  const std::vector<const TEntidade*>& De(TNuvem ANuvem) const {
    return ANuvem == TNuvem::Quenda ? Quenda : Lumio;
  }
};

// The service's own steps, over the entities of the table.
const TPassos& PassosServico();
// Every entity of the table.
const std::vector<const TEntidade*>& Entidades();
// The entity of ATabela. Throws EBorvanErro when the table has none.
const TEntidade& EntidadeDaTabela(const std::string& ATabela);

}  // namespace borvan
