// The run of one entity for one company towards one cloud. The run (mark
// from the cloud, local decision, opening and closing lines) and the
// batching (streamed rows, batches of at most 500, the mark moved only
// once every batch was accepted) exist here once; an entity gives its
// entry in the entity table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/cliente_nuvem.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "support/log.h"
#include "sync/empresa.h"
#include "sync/entidades.h"

namespace borvan {

// Rows in one post, at most.
inline constexpr int TAMANHO_LOTE = 500;
// Bytes of one post's body, at most, unless a single row is larger: that
// row goes alone. A cloud refuses a larger body, and the pass would stay
// blocked on it; the memory of a run is bounded by one batch.
inline constexpr size_t TAMANHO_LOTE_BYTES = 8 * 1024 * 1024;

// One statement a run may execute, for a check that prepares it without
// running it.
struct TInstrucaoSincronizacao {
  std::string Papel;  // what it is for, in the administrator's words
  std::string Sql;
};

// The statement of the local maximum of AEntidade's table for a company
// (parameter EMPRESA).
std::string SqlMaxCodigoAtualizacao(const TEntidade& AEntidade);
// The local maximum of the rows above a limit (parameters EMPRESA and
// COD_ATUALIZACAO).
std::string SqlAlteracaoLocal(const TEntidade& AEntidade);
// For a reading of where a company stands: the highest COD_ATUALIZACAO at
// or above a mark (parameter COD_ATUALIZACAO), the entity's filter
// applied. With the index on (EMPRESA, COD_ATUALIZACAO) it reads the rows
// from the mark on, never the company's history below it.
std::string SqlMaximoDesde(const TEntidade& AEntidade);
// Opens AQuery on the rows ACaminho sends for company ALocalId above the
// mark AMarca at AAgora, in ascending COD_ATUALIZACAO.
void AbrirEnvio(TQuery& AQuery, const TCaminho& ACaminho, int32_t ALocalId, int32_t AMarca,
                const TDataHora& AAgora);
// Every statement the run of AEntidade towards ANuvem may execute at
// AAgora, none run here: for a row-based path, the decision's (the probe
// above the mark and the local maximum) and the rows' for a first load
// (mark 0) and for later runs, once when both are the same text; for a run
// of its own, its statement. Empty when the cloud does not receive the
// entity.
std::vector<TInstrucaoSincronizacao> Instrucoes(const TEntidade& AEntidade, TNuvem ANuvem,
                                                const TDataHora& AAgora);

// Where a run takes its rows from, one at a time, in the statement's order.
class TFonteLinhas {
 public:
  virtual ~TFonteLinhas() = default;
  // The next row, readable until the next call; nullptr after the last.
  // Throws as a row fails to be fetched.
  virtual const TLinha* Proxima() = 0;
};

// The rows of a source written into batches, each at most TAMANHO_LOTE
// rows and, unless a single row is larger, at most TAMANHO_LOTE_BYTES of
// body, in the rows' order.
class TLeitorLotes {
 public:
  // ACodAtualizacao: the position of COD_ATUALIZACAO in the rows.
  // Borrows the source, the path and the company; all must outlive it.
  TLeitorLotes(TFonteLinhas& AFonte, int ACodAtualizacao, const TCaminho& ACaminho, const TEmpresa& AEmpresa)
      : FFonte(AFonte), FCodAtualizacao(ACodAtualizacao), FCaminho(ACaminho), FEmpresa(AEmpresa) {}
  TLeitorLotes(const TLeitorLotes&) = delete;
  TLeitorLotes& operator=(const TLeitorLotes&) = delete;

  // Writes the next batch into ALote, a JSON array, forgetting what it
  // held, and returns its rows; 0, with ALote empty, once every row was
  // read. Throws as a row fails to be fetched or written.
  int Proximo(TJsonEscritor& ALote);
  // COD_ATUALIZACAO of the last row written into a batch; 0 before any.
  int32_t Ultimo() const { return FUltimo; }

 private:
  TFonteLinhas& FFonte;
  const int FCodAtualizacao;
  const TCaminho& FCaminho;
  const TEmpresa& FEmpresa;
  TJsonEscritor FObjeto;  // one row's, written apart to be measured first
  TLinhaJson FLinha{FObjeto};
  // FObjeto holds a row that did not fit the last batch, whose code is
  // FCodigoObjeto.
  bool FPendente = false;
  int32_t FCodigoObjeto = 0;
  int32_t FUltimo = 0;
};

class TSincronizador {
 public:
  // Borrows the connection, the company, the log and the way to the
  // clouds; all must outlive it.
  TSincronizador(TConexao& AConexao, TEmpresa& AEmpresa, TLog& ALog, const TAcessoNuvem& ANuvem);
  TSincronizador(const TSincronizador&) = delete;
  TSincronizador& operator=(const TSincronizador&) = delete;

  // Runs AEntidade towards ANuvem for the company: its run of its own when
  // it has one, the shared run otherwise; nothing (no query, no request,
  // no line) when ANuvem does not receive it. Never catches: cloud,
  // database and log failures leave with the mark as it was.
  void Executar(const TEntidade& AEntidade, TNuvem ANuvem);

  // The shared run of a row-based path: when the mark is 0, ask the cloud
  // for it (an answer that is not a whole number ends the run silently);
  // go on only when rows lie above the mark or the mark is 0; then the
  // opening line, the batches, and the closing line with the new mark.
  void ExecutarLinhas(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem);

  // Highest COD_ATUALIZACAO of the company in AEntidade's table (its
  // filter applied); 0 when none.
  int32_t MaxCodigoAtualizacaoLocal(const TEntidade& AEntidade);

  // Objects the runs of this synchronizer posted and the cloud accepted,
  // also when a later post failed.
  int ObjetosEnviados() const { return FObjetosEnviados; }

  // What a run of its own works with.
  TConexao& Conexao() { return FConexao; }
  TEmpresa& Empresa() { return FEmpresa; }
  TLog& Log() { return FLog; }
  const TAcessoNuvem& Nuvem() const { return FNuvem; }
  void ContarEnviados(int AQuantidade) { FObjetosEnviados += AQuantidade; }

 private:
  // Whether a run with the mark AMarca goes on: rows lie above AMarca, or
  // AMarca is 0. Decided by the rows above the mark alone, so that with
  // the index on (EMPRESA, COD_ATUALIZACAO) a quiet table costs an index
  // probe, not a read of all its rows. The table is read also when AMarca
  // is 0, so a missing table or column fails here, with the local
  // maximum's own message.
  bool HaAlteracaoLocal(const TEntidade& AEntidade, int32_t AMarca);
  // Sends every row above the mark in batches of TLeitorLotes, in order,
  // one request at a time, each only after the one before was accepted.
  // Three steps overlap: a thread of its own fetches the rows ahead (the
  // only one that uses the connection meanwhile), this one writes them
  // into the next batch, and another posts the batch before. The mark
  // moves to the last row read only when all batches were accepted (0
  // when no row came). A failure ends the run as the steps one after the
  // other would have: after the answer of the post on the wire, with the
  // failure that comes first in row order.
  void EnviarLotes(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem);

  TConexao& FConexao;
  TEmpresa& FEmpresa;
  TLog& FLog;
  const TAcessoNuvem FNuvem;
  int FObjetosEnviados = 0;
};

}  // namespace borvan
