/*
 * Runs a SELECT through the Firebird client interface. SetSql rewrites :NAME parameters into
 * positional markers and keeps an empty slot per name, the Param methods fill the slots, and Abrir
 * takes a transaction and a statement, binds the values as SMALLINT or INTEGER, opens a cursor and
 * fetches the first row. Fetched rows alternate between two buffers, so the last row stays
 * readable after the end. Fechar releases cursor, statement and transaction: it hands the
 * statement back to the connection when the query is reusable and nothing failed, and discards the
 * transaction after a failure. The TLinha readers work on a TVista, either of the query's current
 * row or of a TLinhaCopiada holding a copied row and its blob contents.
 */
#include "db/consulta.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/erros.h"
#include "db/cliente_fb.h"
#include "db/conexao_impl.h"
#include "db/valores.h"
#include "support/texto.h"

namespace borvan {

using fb::Chamar;
using fb::Encerrar;
using fb::TColuna;
using fb::TRef;
using fb::TStatus;

namespace {

template <class T>
void GravarValor(unsigned char* APonteiro, T AValor) {
  // memcpy lets the offset in the message buffer be unaligned for T without breaking aliasing
  // rules.
  std::memcpy(APonteiro, &AValor, sizeof AValor);
}

// The statement with its :NAME parameters replaced by positional markers;
// quoted texts, quoted identifiers and comments are left alone.
std::string TraduzirParametros(const std::string& ASql, std::vector<std::string>& ANomes) {
  // A marker needs a letter or underscore after the colon, so ":1" or "::" is copied as plain
  // text.
  const auto inicioNome = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
  const auto parteNome = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$'; };
  std::string saida;
  saida.reserve(ASql.size());
  ANomes.clear();
  size_t i = 0;
  const size_t n = ASql.size();
  while (i < n) {
    const char c = ASql[i];
    // An unclosed quote copies the rest of the text unchanged, so no names after it are found.
    if (c == '\'' || c == '"') {
      // A doubled quote inside the text ends and restarts it: same result.
      const size_t fim = ASql.find(c, i + 1);
      const size_t ate = fim == std::string::npos ? n : fim + 1;
      saida.append(ASql, i, ate - i);
      i = ate;
    } else if (c == '-' && i + 1 < n && ASql[i + 1] == '-') {
      const size_t fim = ASql.find('\n', i);
      const size_t ate = fim == std::string::npos ? n : fim;
      saida.append(ASql, i, ate - i);
      i = ate;
    } else if (c == '/' && i + 1 < n && ASql[i + 1] == '*') {
      const size_t fim = ASql.find("*/", i + 2);
      const size_t ate = fim == std::string::npos ? n : fim + 2;
      saida.append(ASql, i, ate - i);
      i = ate;
    } else if (c == ':' && i + 1 < n && inicioNome(static_cast<unsigned char>(ASql[i + 1]))) {
      size_t fim = i + 1;
      while (fim < n && parteNome(static_cast<unsigned char>(ASql[fim]))) ++fim;
      ANomes.push_back(MaiusculasAscii(ASql.substr(i + 1, fim - i - 1)));
      saida += '?';
      i = fim;
    } else {
      saida += c;
      ++i;
    }
  }
  return saida;
}

enum class TTipoParametro { SmallInt, Integer };

struct TValorParametro {
  TTipoParametro Tipo;
  int32_t Valor;
};

}  // namespace

// Both a resource the connection can close through FecharRecurso and the blob reader that views of
// the current row use.
struct TQuery::TImpl final : fb::TRecursoAberto, fb::TLeitorBlob {
  explicit TImpl(TConexao::TImpl& AConexao) : FConexao(AConexao) {}
  void FecharRecurso() noexcept override { Fechar(); }

  TConexao::TImpl& FConexao;
  std::string FSql;
  std::string FSqlPosicional;
  std::vector<std::string> FNomesPosicao;  // parameter name of each marker
  // One entry per distinct uppercased name, empty until a Param call sets it; Abrir refuses to run
  // while any entry is empty.
  std::map<std::string, std::optional<TValorParametro>> FParametros;

  bool FReutilizavel = false;
  // Something failed since Abrir (a blob read too): neither the statement
  // nor the transaction is trusted to the next query.
  mutable bool FFalhou = false;
  std::shared_ptr<fb::TTransacaoLeitura> FTransacao;
  TRef<Firebird::IStatement> FComando;
  TRef<Firebird::IResultSet> FCursor;
  TRef<Firebird::IMessageMetadata> FMetaSaida;
  std::vector<TColuna> FColunas;
  // FColunas for the copies of rows, made at the first copy.
  mutable std::shared_ptr<const std::vector<TColuna>> FColunasCopias;
  // The row fetched last and the buffer for the next fetch, so that the
  // last row stays readable once the end is reached.
  std::vector<unsigned char> FLinhas[2];
  // Index into FLinhas of the buffer holding the current row.
  int FAtual = 0;
  bool FAberta = false;
  bool FTemLinha = false;  // some row was fetched
  bool FEof = true;
  // Created on the first Abrir and kept across reopenings; every fetchNext reports through it.
  std::unique_ptr<TStatus> FStatusLeitura;
  // Backing of TextoVista for columns that are not stored as text.
  mutable std::string FTextoConvertido;

  void Abrir();
  // Prepares the statement without executing it; held until Fechar.
  void Preparar();
  void Fechar() noexcept;
  void Buscar();
  // REQUIRES: the connection is open. Takes the transaction, registers
  // the query as open and prepares (or takes a kept statement); returns
  // the parameters' metadata after checking that the statement is a
  // SELECT with as many parameters as the text names.
  TRef<Firebird::IMessageMetadata> PrepararComando(TStatus& AStatus, bool AReutilizar);

  // Through the query's transaction; a failure also marks the query as
  // failed.
  void LerBlob(const unsigned char* AId, std::string& ADestino) const override;
};

void TQuery::TImpl::Abrir() {
  // Reopening first releases the previous cursor, statement and transaction.
  Fechar();
  // Checked before the connection is opened, so a missing value throws without contacting the
  // server.
  for (const auto& [nome, valor] : FParametros) {
    if (!valor) throw EBorvanErro("Parameter " + nome + " has no value");
  }
  FConexao.Abrir();
  try {
    Chamar([&] {
      TStatus status;
      // PrepararComando registers the query as open before anything can throw, so the catch's
      // Fechar can undo it.
      TRef<Firebird::IMessageMetadata> metaEntrada = PrepararComando(status, FReutilizavel);
      const unsigned parametros = metaEntrada->getCount(&status);

      // Parameters go in as the types we bind; the server converts them to
      // the types it expects.
      std::vector<unsigned char> entrada;
      // With no parameters the statement's own metadata is passed and the buffer pointer below is
      // nullptr.
      if (parametros > 0) {
        TRef<Firebird::IMetadataBuilder> construtor(metaEntrada->getBuilder(&status));
        for (unsigned i = 0; i < parametros; ++i) {
          const TValorParametro& valor = *FParametros.at(FNomesPosicao[i]);
          const bool curto = valor.Tipo == TTipoParametro::SmallInt;
          // The +1 sets the low bit, which in Firebird's type codes marks a nullable field, giving
          // each parameter a null indicator that the second loop writes.
          construtor->setType(&status, i, (curto ? SQL_SHORT : SQL_LONG) + 1);
          construtor->setSubType(&status, i, 0);
          construtor->setLength(&status, i, curto ? sizeof(int16_t) : sizeof(int32_t));
          construtor->setScale(&status, i, 0);
        }
        // Offsets are read from the rebuilt metadata, so the buffer follows the bound types, not
        // the server's.
        metaEntrada.reset(construtor->getMetadata(&status));
        entrada.assign(metaEntrada->getMessageLength(&status), 0);
        for (unsigned i = 0; i < parametros; ++i) {
          const TValorParametro& valor = *FParametros.at(FNomesPosicao[i]);
          unsigned char* destino = entrada.data() + metaEntrada->getOffset(&status, i);
          if (valor.Tipo == TTipoParametro::SmallInt) {
            // ParamSmallInt has already checked the range, so this narrowing keeps the value.
            GravarValor(destino, static_cast<int16_t>(valor.Valor));
          } else {
            GravarValor(destino, valor.Valor);
          }
          // Zero means not null: every parameter was checked to have a value.
          GravarValor(entrada.data() + metaEntrada->getNullOffset(&status, i), int16_t{0});
        }
      }

      FMetaSaida.reset(FComando->getOutputMetadata(&status));
      FColunas = fb::DescreverColunas(FMetaSaida.get(), status);
      const unsigned tamanhoLinha = FMetaSaida->getMessageLength(&status);
      // Both buffers get the full row length, since either may hold the current row.
      FLinhas[0].assign(tamanhoLinha, 0);
      FLinhas[1].assign(tamanhoLinha, 0);

      FCursor.reset(FComando->openCursor(&status, FTransacao->Get(), metaEntrada.get(),
                                         entrada.empty() ? nullptr : entrada.data(),
                                         FMetaSaida.get(), 0));
      if (!FStatusLeitura) FStatusLeitura = std::make_unique<TStatus>();
    });
    ++FConexao.FEstatisticas.Consultas;
    // Buscar returns at once while FEof is set, so it is cleared before the first fetch.
    FEof = false;
    Buscar();
  } catch (...) {
    // Marked failed before Fechar, so the statement is freed rather than given back and the
    // transaction is discarded.
    FFalhou = true;
    Fechar();
    throw;
  }
}

TRef<Firebird::IMessageMetadata> TQuery::TImpl::PrepararComando(TStatus& AStatus, bool AReutilizar) {
  // A reusable query joins the transaction the connection keeps; any other query gets a new one.
  FTransacao = AReutilizar ? FConexao.Transacao(AStatus) : FConexao.NovaTransacao(AStatus);
  FConexao.FQueriesAbertas.push_back(this);
  FAberta = true;

  // When the connection holds no kept statement for this text, the empty reference leads to a
  // fresh prepare.
  if (AReutilizar) FComando = FConexao.TomarComando(FSqlPosicional);
  if (!FComando) {
    FComando.reset(FConexao.FAnexo->prepare(&AStatus, FTransacao->Get(), 0, FSqlPosicional.c_str(),
                                            SQL_DIALECT_V6,
                                            Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    ++FConexao.FEstatisticas.Preparos;
  }
  const unsigned tipo = FComando->getType(&AStatus);
  // SELECT ... FOR UPDATE is accepted as well.
  if (tipo != isc_info_sql_stmt_select && tipo != isc_info_sql_stmt_select_for_upd) {
    throw EBorvanErro("Only SELECT statements can be opened: " + FSql);
  }
  TRef<Firebird::IMessageMetadata> metaEntrada(FComando->getInputMetadata(&AStatus));
  const unsigned parametros = metaEntrada->getCount(&AStatus);
  // Example: "where A = :A and B = ':B'" names one parameter (the quoted one is text), matching a
  // server count of 1.
  if (parametros != FNomesPosicao.size()) {
    throw EBorvanErro("Statement expects " + std::to_string(parametros) +
                      " parameters, text names " + std::to_string(FNomesPosicao.size()));
  }
  return metaEntrada;
}

void TQuery::TImpl::Preparar() {
  Fechar();
  FConexao.Abrir();
  try {
    // A transaction and a statement of its own: nothing a reusable query
    // keeps is touched, and nothing of this one is kept.
    Chamar([&] {
      TStatus status;
      // The returned input metadata is not needed; the query stays open with FEof true, so Proximo
      // does nothing and Plano can read the plan.
      PrepararComando(status, false);
    });
  } catch (...) {
    FFalhou = true;
    Fechar();
    throw;
  }
}

void TQuery::TImpl::Buscar() {
  if (!FCursor || FEof) return;
  // The fetch writes into the other buffer, leaving the current row intact if it fails or ends.
  const int proxima = 1 - FAtual;
  // At the end until the fetch succeeds: a failed cursor yields no more rows.
  FEof = true;
  int resultado = 0;
  try {
    resultado =
        Chamar([&] { return FCursor->fetchNext(FStatusLeitura.get(), FLinhas[proxima].data()); });
  } catch (...) {
    FFalhou = true;
    throw;
  }
  // Any other result (end of data) leaves FEof set and FAtual unchanged, so the last row remains
  // current.
  if (resultado == Firebird::IStatus::RESULT_OK) {
    ++FConexao.FEstatisticas.Linhas;
    FAtual = proxima;
    FTemLinha = true;
    FEof = false;
  }
}

void TQuery::TImpl::Fechar() noexcept {
  // A failed close marks the query failed, which decides below that statement and transaction are
  // not reused.
  if (!Encerrar(FCursor, [](Firebird::IResultSet* c, TStatus* s) { c->close(s); })) FFalhou = true;
  if (FComando) {
    if (FReutilizavel && !FFalhou) {
      FConexao.DevolverComando(FSqlPosicional, FComando);
    } else {
      fb::LiberarComando(FComando);
    }
  }
  if (FTransacao) {
    // A failed transaction is dropped by the connection so no later query joins it.
    if (FFalhou) FConexao.DescartarTransacao(FTransacao);
    FTransacao.reset();
  }
  // Cleared only after the statement and transaction were dealt with, so the next Abrir starts
  // without the old failure.
  FFalhou = false;
  FMetaSaida.reset();
  FColunas.clear();
  FColunasCopias.reset();
  FTemLinha = false;
  FEof = true;
  // Guards against removing a query that was never registered.
  if (FAberta) {
    auto& abertas = FConexao.FQueriesAbertas;
    abertas.erase(std::remove(abertas.begin(), abertas.end(), this), abertas.end());
    FAberta = false;
  }
}


void TQuery::TImpl::LerBlob(const unsigned char* AId, std::string& ADestino) const {
  try {
    // Reached only while open: Copiar and Vista both require FAberta, so FTransacao is set.
    fb::LerBlob(FConexao.FAnexo.get(), FTransacao->Get(), AId, ADestino);
  } catch (...) {
    FFalhou = true;
    throw;
  }
}

TQuery::TQuery(TConexao& AConexao) : FImpl(std::make_unique<TImpl>(*AConexao.FImpl)) {}

// Closing here unregisters the query from the connection and returns or frees what it holds.
TQuery::~TQuery() { FImpl->Fechar(); }

void TQuery::Reutilizavel(bool AReutilizavel) {
  // Closing first releases the statement under the mode it was taken with.
  FImpl->Fechar();
  FImpl->FReutilizavel = AReutilizavel;
}

void TQuery::SetSql(std::string ASql) {
  FImpl->Fechar();
  FImpl->FSql = std::move(ASql);
  FImpl->FSqlPosicional = TraduzirParametros(FImpl->FSql, FImpl->FNomesPosicao);
  FImpl->FParametros.clear();
  // operator[] inserts an empty value per name; repeated names collapse into one entry, and every
  // earlier value is forgotten.
  for (const std::string& nome : FImpl->FNomesPosicao) FImpl->FParametros[nome];
}

const std::string& TQuery::Sql() const { return FImpl->FSql; }

void TQuery::ParamSmallInt(const std::string& ANome, int32_t AValor) {
  // The range is checked before the lookup, so an out-of-range value throws even for an unknown
  // name.
  if (AValor < std::numeric_limits<int16_t>::min() ||
      AValor > std::numeric_limits<int16_t>::max()) {
    throw EBorvanErro("Value " + std::to_string(AValor) + " of parameter " + ANome +
                      " is outside the 16-bit range -32768..32767");
  }
  // Names are stored uppercased, so the lookup ignores ASCII case.
  const auto item = FImpl->FParametros.find(MaiusculasAscii(ANome));
  if (item == FImpl->FParametros.end()) throw EBorvanErro("Parameter " + ANome + " not found");
  item->second = TValorParametro{TTipoParametro::SmallInt, AValor};
}

void TQuery::ParamInteger(const std::string& ANome, int32_t AValor) {
  const auto item = FImpl->FParametros.find(MaiusculasAscii(ANome));
  if (item == FImpl->FParametros.end()) throw EBorvanErro("Parameter " + ANome + " not found");
  item->second = TValorParametro{TTipoParametro::Integer, AValor};
}

void TQuery::Abrir() { FImpl->Abrir(); }
void TQuery::Preparar() { FImpl->Preparar(); }
bool TQuery::Eof() const { return FImpl->FEof; }
void TQuery::Proximo() { FImpl->Buscar(); }
void TQuery::Fechar() { FImpl->Fechar(); }

std::string TQuery::Plano() const {
  if (!FImpl->FAberta || !FImpl->FComando) throw EBorvanErro("Query is not open");
  // Chamar wraps the call, so a failing getPlan is reported as the other Firebird calls are.
  return Chamar([&] {
    TStatus status;
    const char* plano = FImpl->FComando->getPlan(&status, false);
    std::string texto = plano == nullptr ? "" : plano;
    // The server starts the plan on a new line.
    const size_t inicio = texto.find_first_not_of("\r\n ");
    return inicio == std::string::npos ? std::string() : texto.substr(inicio);
  });
}

// Its blobs are read from what the copy took.
struct TLinhaCopiada::TImpl final : fb::TLeitorBlob {
  std::shared_ptr<const std::vector<TColuna>> Colunas;
  std::vector<unsigned char> Linha;
  std::vector<std::string> Blobs;  // per column; the content of a non-null blob
  mutable std::string Convertido;

  // The id passed in points at a column's value inside Linha, so comparing against each column's
  // value pointer finds which stored content to return.
  void LerBlob(const unsigned char* AId, std::string& ADestino) const override {
    for (size_t i = 0; i < Colunas->size(); ++i) {
      if (fb::ValorNaLinha((*Colunas)[i], Linha.data()) == AId) {
        ADestino = Blobs[i];
        return;
      }
    }
    throw EBorvanErro("Blob not in the copied row");
  }
};

void TQuery::Copiar(TLinhaCopiada& ADestino) const {
  // After Preparar or at the end there is no current row to copy.
  if (!FImpl->FAberta || !FImpl->FTemLinha || FImpl->FEof) throw EBorvanErro("No row to copy");
  TLinhaCopiada::TImpl& copia = *ADestino.FImpl;
  // One shared column list serves every copy until Fechar resets it; copies keep their own
  // reference alive after that.
  if (!FImpl->FColunasCopias) FImpl->FColunasCopias = std::make_shared<const std::vector<TColuna>>(FImpl->FColunas);
  copia.Colunas = FImpl->FColunasCopias;
  const std::vector<unsigned char>& linha = FImpl->FLinhas[FImpl->FAtual];
  // assign reuses the destination's existing capacity.
  copia.Linha.assign(linha.begin(), linha.end());
  copia.Blobs.resize(FImpl->FColunas.size());
  for (size_t i = 0; i < FImpl->FColunas.size(); ++i) {
    // Cleared for every column, so a null or non-blob column keeps nothing from a previous copy.
    copia.Blobs[i].clear();
    const TColuna& coluna = FImpl->FColunas[i];
    const unsigned char* valor = fb::ValorNaLinha(coluna, copia.Linha.data());
    // Blobs are read in full through the query's transaction; a read failure marks the query
    // failed.
    if (coluna.Tipo == SQL_BLOB && valor != nullptr) FImpl->LerBlob(valor, copia.Blobs[i]);
  }
}

TLinha::TVista TQuery::Vista() const {
  if (!FImpl->FAberta) throw EBorvanErro("Query is not open");
  // No row at all reads as null; past the end the last row stays current.
  return {FImpl->FColunas, FImpl->FTemLinha ? FImpl->FLinhas[FImpl->FAtual].data() : nullptr,
          FImpl->FTextoConvertido, *FImpl};
}

// ---- a copied row ------------------------------------------------------------

TLinhaCopiada::TLinhaCopiada() : FImpl(std::make_unique<TImpl>()) {}
TLinhaCopiada::~TLinhaCopiada() = default;
TLinhaCopiada::TLinhaCopiada(TLinhaCopiada&&) noexcept = default;
TLinhaCopiada& TLinhaCopiada::operator=(TLinhaCopiada&&) noexcept = default;

size_t TLinhaCopiada::Tamanho() const {
  size_t tamanho = FImpl->Linha.size();
  // Counts the row's bytes plus the content of every copied blob.
  for (const std::string& blob : FImpl->Blobs) tamanho += blob.size();
  return tamanho;
}

TLinha::TVista TLinhaCopiada::Vista() const {
  if (!FImpl->Colunas) throw EBorvanErro("No row was copied");
  return {*FImpl->Colunas, FImpl->Linha.data(), FImpl->Convertido, *FImpl};
}

// ---- reading a row -----------------------------------------------------------

std::pair<const TColuna&, const unsigned char*> TLinha::Ler(const TVista& AVista, int AIndice) {
  if (AIndice < 0 || static_cast<size_t>(AIndice) >= AVista.Colunas.size()) {
    throw EBorvanErro("Column index " + std::to_string(AIndice) + " out of range");
  }
  const TColuna& coluna = AVista.Colunas[static_cast<size_t>(AIndice)];
  // A view with no row reads every column as null.
  return {coluna, AVista.Linha == nullptr ? nullptr : fb::ValorNaLinha(coluna, AVista.Linha)};
}

int TLinha::Indice(const std::string& ANome) const {
  const std::vector<TColuna>& colunas = Vista().Colunas;
  // An exact match wins first; only then is ASCII case ignored. Example: with columns "id" and
  // "ID", "ID" gives index 1 and "Id" gives index 0.
  for (size_t i = 0; i < colunas.size(); ++i) {
    if (colunas[i].Nome == ANome) return static_cast<int>(i);
  }
  for (size_t i = 0; i < colunas.size(); ++i) {
    if (MaiusculasAscii(colunas[i].Nome) == MaiusculasAscii(ANome)) return static_cast<int>(i);
  }
  throw EBorvanErro("Field " + ANome + " not found");
}

// Vista throws when the query is closed or nothing was copied.
bool TLinha::EhNulo(int AIndice) const { return Ler(Vista(), AIndice).second == nullptr; }

std::string TLinha::Texto(int AIndice) const { return std::string(TextoVista(AIndice)); }

std::string_view TLinha::TextoVista(int AIndice) const {
  const TVista vista = Vista();
  const auto [coluna, valor] = Ler(vista, AIndice);
  // A null column gives an empty view, so Texto returns "".
  return valor == nullptr ? std::string_view() : fb::Texto(coluna, valor, vista.Convertido, vista.Blobs);
}

int32_t TLinha::Inteiro(int AIndice) const {
  const auto [coluna, valor] = Ler(Vista(), AIndice);
  // Null and a stored 0 both read as 0; EhNulo tells them apart.
  return valor == nullptr ? 0 : fb::Inteiro(coluna, valor);
}

double TLinha::Decimal(int AIndice) const {
  const auto [coluna, valor] = Ler(Vista(), AIndice);
  return valor == nullptr ? 0 : fb::Decimal(coluna, valor);
}

TDataHora TLinha::DataHora(int AIndice) const {
  const auto [coluna, valor] = Ler(Vista(), AIndice);
  // Null gives a default-constructed TDataHora.
  return valor == nullptr ? TDataHora{} : fb::DataHora(coluna, valor);
}

}  // namespace borvan
