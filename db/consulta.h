// A SELECT statement run on the service's connection, its rows read
// column by column as the service's kinds of value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/data_hora.h"

namespace borvan {

class TConexao;

namespace fb {
struct TColuna;
class TLeitorBlob;
}  // namespace fb

// The columns of one row, read as the service's kinds of value: a query
// reads its current row, a TLinhaCopiada the row it took.
class TLinha {
 public:
  // Column index by name (case as the statement returns it); throws
  // EBorvanErro when absent. Resolve once, read by index per row.
  int Indice(const std::string& ANome) const;
  bool EhNulo(int AIndice) const;
  // The column as text: CHAR right-trimmed, VARCHAR as stored, numbers as
  // their decimal text (scaled numbers with their decimals), dates as
  // text; null is "". Text without character set that is not UTF-8 is
  // read as Windows-1252. No copy for CHAR and VARCHAR columns; valid
  // until the next TextoVista or Texto of this row, and, of a query, its
  // next Proximo, Abrir or Fechar.
  std::string_view TextoVista(int AIndice) const;
  // TextoVista, copied.
  std::string Texto(int AIndice) const;
  // Integer columns (SMALLINT, INTEGER, BIGINT within range, NUMERIC with
  // scale 0); null is 0.
  int32_t Inteiro(int AIndice) const;
  // Fixed-point with four decimals converted to double; null is 0.
  double Decimal(int AIndice) const;
  // DATE, TIMESTAMP (TIME on the zero date); null is the zero date.
  TDataHora DataHora(int AIndice) const;

  // By name, for code that reads a row once.
  bool EhNulo(const std::string& ANome) const { return EhNulo(Indice(ANome)); }
  std::string Texto(const std::string& ANome) const { return Texto(Indice(ANome)); }
  int32_t Inteiro(const std::string& ANome) const { return Inteiro(Indice(ANome)); }
  double Decimal(const std::string& ANome) const { return Decimal(Indice(ANome)); }
  TDataHora DataHora(const std::string& ANome) const { return DataHora(Indice(ANome)); }

 protected:
  ~TLinha() = default;

  // What the readers read.
  struct TVista {
    const std::vector<fb::TColuna>& Colunas;
    const unsigned char* Linha;  // laid out as Colunas say; nullptr: no row
    std::string& Convertido;     // for values not stored as text
    const fb::TLeitorBlob& Blobs;
  };

 private:
  // Throws EBorvanErro when there is nothing to read.
  virtual TVista Vista() const = 0;
  // The column AIndice of AVista, and its value; nullptr when null.
  static std::pair<const fb::TColuna&, const unsigned char*> Ler(const TVista& AVista, int AIndice);
};

// A row taken from a query with the whole content of its blobs: read as
// the query read it, after the query has moved on, from any one thread.
class TLinhaCopiada final : public TLinha {
 public:
  TLinhaCopiada();
  ~TLinhaCopiada();
  TLinhaCopiada(TLinhaCopiada&&) noexcept;
  TLinhaCopiada& operator=(TLinhaCopiada&&) noexcept;

  // Bytes of the row and of its blobs' content.
  size_t Tamanho() const;

 private:
  friend class TQuery;
  TVista Vista() const override;

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A SELECT statement with :NAME parameters, streamed row by row through a
// read-only read-committed transaction. Statement, cursor and transaction
// are released on every path (Fechar or destruction).
class TQuery final : public TLinha {
 public:
  // REQUIRES: AConexao outlives the query.
  explicit TQuery(TConexao& AConexao);
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  void SetSql(std::string ASql);
  const std::string& Sql() const;
  // For a short text run again and again while the connection stays open:
  // the statement is taken from the connection and given back to it
  // instead of being prepared and freed each time, and the query joins the
  // transaction the connection keeps for such queries instead of starting
  // one of its own. It sees the rows a transaction of its own would, since
  // read-committed reads see every commit as it happens; only monitoring
  // tables differ (their snapshot lasts a transaction). After a failure
  // neither the statement nor the transaction serves another query. Off by
  // default: one-off texts do not pile up on the server.
  void Reutilizavel(bool AReutilizavel = true);

  // Parameters by name (without the colon). A 16-bit value outside
  // -32768..32767 throws EBorvanErro: never wrapped onto another company.
  void ParamSmallInt(const std::string& ANome, int32_t AValor);
  void ParamInteger(const std::string& ANome, int32_t AValor);

  // Opens the connection when closed, prepares, binds, executes and fetches
  // the first row. Throws EBancoDados with Firebird's message.
  void Abrir();
  // Opens the connection when closed and prepares the statement without
  // executing it, so the server names a missing table or column without
  // reading a row; no parameter needs a value. The query is then open
  // without rows (Eof) until Fechar; Plano gives its plan. Throws
  // EBancoDados with Firebird's message, EBorvanErro for a statement that
  // is not a SELECT or whose parameters are not the ones its text names.
  void Preparar();
  bool Eof() const;
  void Proximo();
  void Fechar();
  // The server's access plan of the open statement ("PLAN (T INDEX (IX))").
  std::string Plano() const;

  // Copies the current row into ADestino, reading its blobs in full
  // through the query's transaction; ADestino's buffers are reused.
  // REQUIRES: the query is open and not at its end. Throws EBancoDados as
  // a blob read fails.
  void Copiar(TLinhaCopiada& ADestino) const;

 private:
  TVista Vista() const override;

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace borvan
