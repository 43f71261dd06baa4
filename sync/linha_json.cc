#include "sync/linha_json.h"

#include "base/erros.h"
#include "support/utilidades.h"

namespace borvan {

int TLinhaJson::Coluna(std::string_view AColuna) {
  // Same mapping, same order on every row: the k-th read is the k-th slot.
  if (FPosicao < FColunas.size() && FColunas[FPosicao].first == AColuna) {
    return FColunas[FPosicao++].second;
  }
  const int indice = FLinha->Indice(std::string(AColuna));
  if (FPosicao < FColunas.size()) {
    FColunas[FPosicao] = {std::string(AColuna), indice};
  } else {
    FColunas.emplace_back(std::string(AColuna), indice);
  }
  ++FPosicao;
  return indice;
}

std::string TLinhaJson::LerTexto(const char* AColuna) { return FLinha->Texto(Coluna(AColuna)); }

int32_t TLinhaJson::LerInteiro(const char* AColuna) { return FLinha->Inteiro(Coluna(AColuna)); }

TDataHora TLinhaJson::LerDataHora(const char* AColuna) { return FLinha->DataHora(Coluna(AColuna)); }

void TLinhaJson::Texto(const char* AMembro, const char* AColuna) {
  FJson.Texto(AMembro, FLinha->TextoVista(Coluna(AColuna)));
}

void TLinhaJson::Inteiro(const char* AMembro, const char* AColuna) {
  FJson.Inteiro(AMembro, LerInteiro(AColuna));
}

void TLinhaJson::Decimal(const char* AMembro, const char* AColuna) {
  FJson.Decimal(AMembro, FLinha->Decimal(Coluna(AColuna)));
}

void TLinhaJson::Data(const char* AMembro, const char* AColuna) {
  FJson.Texto(AMembro, FormatarData(LerDataHora(AColuna)));
}

void TLinhaJson::Flag(const char* AMembro, const char* AColuna) {
  FJson.Booleano(AMembro, TBorvanBoolean::Convert(std::string(FLinha->TextoVista(Coluna(AColuna)))));
}

void TLinhaJson::FlagNegada(const char* AMembro, const char* AColuna) {
  FJson.Booleano(AMembro, !TBorvanBoolean::Convert(std::string(FLinha->TextoVista(Coluna(AColuna)))));
}

void TLinhaJson::NumeroTexto(const char* AMembro, const char* AColuna, std::string_view AVazio) {
  std::string_view numero = FLinha->TextoVista(Coluna(AColuna));
  if (numero.empty()) numero = AVazio;
  if (!EhNumeroJson(numero)) {
    throw EBorvanErro("Column " + std::string(AColuna) + " value \"" + std::string(numero) +
                      "\" is not a number");
  }
  FJson.NumeroTexto(AMembro, numero);
}

void TLinhaJson::TextoAparado(const char* AMembro, const char* AColuna) {
  const std::string_view texto = FLinha->TextoVista(Coluna(AColuna));
  size_t inicio = 0;
  size_t fim = texto.size();
  while (inicio < fim && static_cast<unsigned char>(texto[inicio]) <= 32) ++inicio;
  while (fim > inicio && static_cast<unsigned char>(texto[fim - 1]) <= 32) --fim;
  FJson.Texto(AMembro, texto.substr(inicio, fim - inicio));
}

// ---- text helpers -------------------------------------------------------

std::string FormatarData(const TDataHora& AData) {
  return FormatarPartes("%04d-%02d-%02d", AData.Ano, AData.Mes, AData.Dia);
}

std::string FormatarDataSql(const TDataHora& AData) {
  return FormatarPartes("'%02d.%02d.%04d'", AData.Dia, AData.Mes, AData.Ano);
}

std::string DuplicarBarras(const std::string& ATexto) {
  std::string resultado;
  resultado.reserve(ATexto.size());
  for (char c : ATexto) {
    resultado += c;
    if (c == '\\') resultado += '\\';
  }
  return resultado;
}

}  // namespace borvan
