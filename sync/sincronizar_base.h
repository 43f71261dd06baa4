// The base of every entity synchronizer: one company, one run, one cloud.
// The run (mark from the cloud, local maximum, opening and closing lines)
// and the builder (streamed rows, batches of at most 500, the mark moved
// only once every batch was accepted) exist here once; an entity gives its
// statement, its texts, its wrapper and its row-to-JSON mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/base_client.h"
#include "db/conexao.h"
#include "sync/empresa.h"
#include "base/data_hora.h"
#include "support/json.h"
#include "support/log.h"

namespace borvan {

// The cloud side of a run, whatever the entity: what the wrappers of the
// endpoint table offer to a row-based synchronizer.
class TServicoEntidade {
 public:
  virtual ~TServicoEntidade() = default;
  virtual int MaxCodigoAtualizacao(const std::string& AEmpresaId) = 0;
  virtual void Save(const TJsonEscritor& AJson) = 0;
};

template <class TService>
class TServicoEntidadeDe : public TServicoEntidade {
 public:
  explicit TServicoEntidadeDe(const TAcessoNuvem& AAcesso) : FServico(AAcesso, TOKEN_BORVAN) {}
  int MaxCodigoAtualizacao(const std::string& AEmpresaId) override {
    return FServico.MaxCodigoAtualizacao(AEmpresaId);
  }
  void Save(const TJsonEscritor& AJson) override { FServico.Save(AJson); }

 private:
  TService FServico;
};

// The wrapper of one path, made for one piece of work.
using TCriarServico = std::function<std::unique_ptr<TServicoEntidade>(const TAcessoNuvem&)>;

template <class TService>
TCriarServico Servico() {
  return [](const TAcessoNuvem& AAcesso) { return std::make_unique<TServicoEntidadeDe<TService>>(AAcesso); };
}

// One row of the cursor seen through the row-to-JSON kinds: each call
// reads a column and writes one member of the current object. The k-th
// read of a row resolves its column by name once per statement and then
// keeps the position while the k-th name stays the same, so a mapping that
// reads its columns in the same order on every row pays one lookup per
// column, and any other order still reads the right columns.
class TLinhaJson {
 public:
  TLinhaJson(const TQuery& AQuery, TJsonEscritor& AJson) : FQuery(AQuery), FJson(AJson) {}

  // A value that does not come from a column (company ids and the like).
  void Valor(const char* AMembro, const std::string& AValor) { FJson.Texto(AMembro, AValor); }
  void Valor(const char* AMembro, int64_t AValor) { FJson.Inteiro(AMembro, AValor); }

  void Texto(const char* AMembro, const char* AColuna);
  void Inteiro(const char* AMembro, const char* AColuna);
  void Decimal(const char* AMembro, const char* AColuna);
  void Data(const char* AMembro, const char* AColuna);
  void Flag(const char* AMembro, const char* AColuna);
  void FlagNegada(const char* AMembro, const char* AColuna);
  // The column's text as a JSON number, as it stands; AVazio when the text
  // is empty (a null column). Throws EBorvanErro naming the column when the
  // text is not a number, so it never reaches a body.
  void NumeroTexto(const char* AMembro, const char* AColuna, std::string_view AVazio);
  void TextoAparado(const char* AMembro, const char* AColuna);

  // Column reads for members that need more than one kind.
  std::string LerTexto(const char* AColuna);
  int32_t LerInteiro(const char* AColuna);
  TDataHora LerDataHora(const char* AColuna);

  TJsonEscritor& Json() { return FJson; }
  // Starts the next row: the column positions are reused.
  void ProximaLinha() { FPosicao = 0; }

 private:
  int Coluna(std::string_view AColuna);

  const TQuery& FQuery;
  TJsonEscritor& FJson;
  // The k-th column read on a row: its name and its position.
  std::vector<std::pair<std::string, int>> FColunas;
  size_t FPosicao = 0;
};

// What distinguishes one path (an entity towards one cloud) from another.
struct TCaminhoSincronizacao {
  // The entity's high-water mark in TEmpresa.
  int32_t TEmpresa::*Marca = nullptr;
  // Table of the local maximum.
  std::string Tabela;
  std::string TextoAbertura;
  std::string TextoFechamento;
  // The cloud wrapper, created for one piece of work.
  TCriarServico CriarServico;
  // The statement, given the mark (two entities splice their filter in).
  std::function<std::string(int32_t AMarca)> Sql;
  // Writes the members of one row's object.
  std::function<void(TLinhaJson&)> Montar;
  // Called with each batch just before it is posted (may be empty).
  std::function<void(const TJsonEscritor&)> AntesDeEnviar;
};

// The cloud one operation serves: Execute runs towards Quenda,
// ExecutePedidoVenda towards Lumio.
enum class TNuvemDestino { Quenda, Lumio };

// One statement an operation may run, for a check that prepares it
// without running it.
struct TInstrucaoSincronizacao {
  std::string Papel;  // what it is for, in the administrator's words
  std::string Sql;
};

class TSincronizarBase {
 public:
  // Borrows the connection, the company, the log and the way to the
  // clouds for one run.
  TSincronizarBase(TConexao& AConexao, TEmpresa& AEmpresa, TLog& ALog, const TAcessoNuvem& ANuvem);
  virtual ~TSincronizarBase() = default;
  TSincronizarBase(const TSincronizarBase&) = delete;
  TSincronizarBase& operator=(const TSincronizarBase&) = delete;

  // The Quenda path.
  virtual void Execute() = 0;
  // The Lumio path; nothing for entities Lumio does not receive.
  virtual void ExecutePedidoVenda() {}

  // The entity as an administrator reads it ("Clientes"); empty where a
  // synchronizer gives none.
  virtual std::string Entidade() const { return ""; }
  // The row-based path of the operation towards ADestino; nullopt when
  // that operation runs none. The runs execute exactly this definition,
  // so whoever reads it sees their statements. Its functions use this
  // synchronizer: valid while it lives.
  virtual std::optional<TCaminhoSincronizacao> Caminho(TNuvemDestino ADestino);
  // Every statement the operation towards ADestino may run, none run
  // here: for a path, the decision's (the probe above the mark and the
  // local maximum) and the builder's for a first load (mark 0) and for
  // later runs, once when both are the same text.
  virtual std::vector<TInstrucaoSincronizacao> Instrucoes(TNuvemDestino ADestino);

  // "yyyy-mm-dd"; the time of day is ignored.
  static std::string FormatarData(const TDataHora& AData);
  // "'dd.mm.yyyy'", a quoted SQL date literal.
  static std::string FormatarDataSql(const TDataHora& AData);
  // Every backslash doubled.
  static std::string DuplicarBarras(const std::string& ATexto);
  // Start of the first-load window of the dated entities: 1 January,
  // three years before today's local date.
  TDataHora InicioPrimeiraCarga() const;

  // Rows in one post.
  static constexpr int TAMANHO_LOTE = 500;

  // Objects this synchronizer posted and the cloud accepted, also when a
  // later post of the run failed.
  int ObjetosEnviados() const { return FObjetosEnviados; }

 protected:
  // The statement of the local maximum of ATabela for the company
  // (parameter EMPRESA).
  virtual std::string SqlMaxCodigoAtualizacao(const std::string& ATabela);
  std::unique_ptr<TQuery> CriarQuery();
  // Highest COD_ATUALIZACAO of the company in ATabela; 0 when none.
  int32_t MaxCodigoAtualizacaoLocal(const std::string& ATabela);
  // The local maximum of the rows above a limit (parameters EMPRESA and
  // COD_ATUALIZACAO).
  std::string SqlAlteracaoLocal(const std::string& ATabela);
  // Whether a run with the mark AMarca goes on: the local maximum is
  // greater than AMarca, or AMarca is 0. Decided by the rows above the
  // mark alone, so that with the index on (EMPRESA, COD_ATUALIZACAO) a
  // quiet table costs an index probe, not a read of all its rows. The
  // table is read also when AMarca is 0, so a missing table or column
  // fails here, with the local maximum's own message.
  bool HaAlteracaoLocal(const std::string& ATabela, int32_t AMarca);

  // The common run of a row-based path. Never catches: cloud, database
  // and log failures reach the cycle with the mark as it was.
  void Executar(const TCaminhoSincronizacao& ACaminho);

  TConexao& FConexao;
  TEmpresa& FEmpresa;
  TLog& FLog;
  const TAcessoNuvem FNuvem;
  int FObjetosEnviados = 0;

 private:
  // Sends every row above the mark in batches; the mark moves to the last
  // row read only when all batches were accepted (0 when no row came).
  void EnviarLotes(const TCaminhoSincronizacao& ACaminho);
};

}  // namespace borvan
