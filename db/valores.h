// Internal to db/: the layout of a fetched row and the reading of its
// columns as the service's kinds of value (text, integer, decimal,
// date-time), blobs included.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_hora.h"
#include "db/cliente_fb.h"

namespace borvan::fb {

// How one output column is read from the row buffer.
struct TColuna {
  std::string Nome;
  unsigned Tipo = 0;  // SQL_TEXT, SQL_LONG, ... without the nullable bit
  int Escala = 0;
  unsigned Tamanho = 0;
  unsigned Deslocamento = 0;
  unsigned DeslocamentoNulo = 0;
  // Character set id; 0 is NONE, whose bytes are whatever the writer sent.
  unsigned ConjuntoCaracteres = 0;

  bool SemCharset() const { return ConjuntoCaracteres == 0; }
};

// The columns of the output message AMeta, in order. A failure of the
// library throws through AStatus.
std::vector<TColuna> DescreverColunas(Firebird::IMessageMetadata* AMeta, TStatus& AStatus);

// The value of AColuna in the row buffer ALinha, laid out as the message
// the column was described from; nullptr when the value is null.
const unsigned char* ValorNaLinha(const TColuna& AColuna, const unsigned char* ALinha);

// Where the blobs a row refers to are read from.
class TLeitorBlob {
 public:
  // The whole content of the blob whose id is at AId into ADestino,
  // whose capacity is reused. Throws EBancoDados with Firebird's message.
  virtual void LerBlob(const unsigned char* AId, std::string& ADestino) const = 0;

 protected:
  ~TLeitorBlob() = default;
};

// The whole content of the blob whose id is at AId, read in ATransacao of
// AAnexo, into ADestino (emptied first, its capacity reused). Throws
// EBancoDados with Firebird's message; the blob is released on every path.
void LerBlob(Firebird::IAttachment* AAnexo, Firebird::ITransaction* ATransacao,
             const unsigned char* AId, std::string& ADestino);

// The readers below REQUIRE AValor to be the non-null value ValorNaLinha
// gave for AColuna. A column whose type has no such reading throws
// EBorvanErro naming the column and its type.

// The value as text: CHAR right-trimmed, VARCHAR and text blobs as stored
// (a column without character set whose bytes are not UTF-8 read as
// Windows-1252), integers and scaled numbers as their decimal text, DATE
// as "yyyy-mm-dd", TIME as "hh:mm:ss", TIMESTAMP as both, floating point
// with 7 or 15 significant digits, BOOLEAN as "True" or "False". The view
// is of the row buffer or of AConvertido; blobs are read through ABlob.
std::string_view Texto(const TColuna& AColuna, const unsigned char* AValor, std::string& AConvertido,
                       const TLeitorBlob& ABlob);

// Integer columns of any width whose value is whole, BOOLEAN as 0 or 1,
// and CHAR or VARCHAR holding a base-10 integer (an all-blank text is 0).
// Throws EBorvanErro for a value with a fraction, outside 32 bits, or a
// text that is not such a number.
int32_t Inteiro(const TColuna& AColuna, const unsigned char* AValor);

// Scaled integers rounded half away from zero to four decimals, floating
// point rounded to four decimals (below 9e14), CHAR or VARCHAR holding a
// decimal number (an all-blank text is 0). Throws EBorvanErro for a text
// that is not such a number.
double Decimal(const TColuna& AColuna, const unsigned char* AValor);

// DATE at midnight, TIME on the zero date, TIMESTAMP to the millisecond.
TDataHora DataHora(const TColuna& AColuna, const unsigned char* AValor);

}  // namespace borvan::fb
