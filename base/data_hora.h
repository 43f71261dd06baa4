// Calendar values as the database and the log use them.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>

namespace borvan {

// A local date and time of day. The default value is the zero date
// (30 December 1899, midnight), which is what a null date column reads as.
struct TDataHora {
  int Ano = 1899;
  int Mes = 12;
  int Dia = 30;
  int Hora = 0;
  int Minuto = 0;
  int Segundo = 0;
  int Milissegundo = 0;

  auto operator<=>(const TDataHora&) const = default;
};

// A calendar date. Ano == 0 is the empty date, which never equals a real
// one (the module's dates start empty so the first comparison differs).
struct TData {
  int Ano = 0;
  int Mes = 0;
  int Dia = 0;

  bool Vazia() const { return Ano == 0; }
  auto operator<=>(const TData&) const = default;
};

inline TData DataDe(const TDataHora& AValor) { return TData{AValor.Ano, AValor.Mes, AValor.Dia}; }

// Three parts of a date or a time through AFormato, a printf format of
// three int conversions ("%04d-%02d-%02d").
inline std::string FormatarPartes(const char* AFormato, int AParte1, int AParte2, int AParte3) {
  char texto[48];
  std::snprintf(texto, sizeof texto, AFormato, AParte1, AParte2, AParte3);
  return texto;
}

// Seconds from 1 January 1970 to AMomento, both read as the same local
// wall clock: differences between two moments, never an absolute time.
inline int64_t SegundosDe(const TDataHora& AMomento) {
  // Days from the civil date (the proleptic Gregorian calendar).
  const int64_t ano = AMomento.Ano - (AMomento.Mes <= 2 ? 1 : 0);
  const int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
  const int64_t anoDaEra = ano - era * 400;
  const int64_t diaDoAno = (153 * (AMomento.Mes + (AMomento.Mes > 2 ? -3 : 9)) + 2) / 5 + AMomento.Dia - 1;
  const int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  const int64_t dias = era * 146097 + diaDaEra - 719468;
  return dias * 86400 + AMomento.Hora * 3600 + AMomento.Minuto * 60 + AMomento.Segundo;
}

// "hh:mm:ss": the time of day as the log and the status line write it.
inline std::string TextoHora(const TDataHora& AMomento) {
  return FormatarPartes("%02d:%02d:%02d", AMomento.Hora, AMomento.Minuto, AMomento.Segundo);
}

}  // namespace borvan
