// One row of the cursor seen through the row-to-JSON kinds, and the text
// helpers the mappings and statements share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/data_hora.h"
#include "db/consulta.h"
#include "support/json.h"

namespace borvan {

// Each call reads a column and writes one member of the current object.
// The k-th read of a row resolves its column by name once per statement
// and then keeps the position while the k-th name stays the same, so a
// mapping that reads its columns in the same order on every row pays one
// lookup per column, and any other order still reads the right columns.
class TLinhaJson {
 public:
  TLinhaJson(const TLinha& ALinha, TJsonEscritor& AJson) : FLinha(&ALinha), FJson(AJson) {}
  // REQUIRES: ProximaLinha with a row before the first read.
  explicit TLinhaJson(TJsonEscritor& AJson) : FLinha(nullptr), FJson(AJson) {}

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
  // Starts ALinha, a row of the same statement.
  void ProximaLinha(const TLinha& ALinha) {
    FLinha = &ALinha;
    FPosicao = 0;
  }

 private:
  int Coluna(std::string_view AColuna);

  const TLinha* FLinha;
  TJsonEscritor& FJson;
  // The k-th column read on a row: its name and its position.
  std::vector<std::pair<std::string, int>> FColunas;
  size_t FPosicao = 0;
};

// "yyyy-mm-dd"; the time of day is ignored.
std::string FormatarData(const TDataHora& AData);
// "'dd.mm.yyyy'", a quoted SQL date literal.
std::string FormatarDataSql(const TDataHora& AData);
// Every backslash doubled.
std::string DuplicarBarras(const std::string& ATexto);

}  // namespace borvan
