/*
 * Converts column values of a Firebird result row into text, 32-bit integers, decimals and
 * date-times. DescreverColunas turns a statement's metadata into TColuna entries holding type,
 * scale, length, character set and the offsets of value and null flag in the row buffer.
 * ValorNaLinha then gives the address of one column's value in a row, or nullptr for a null, and
 * that address is what Texto, Inteiro, Decimal and DataHora take. Each reader switches on the
 * column type and throws EBorvanErro for a type it cannot convert. Texto returns a view into
 * either the row or the caller's AConvertido, valid only while both stay unchanged.
 */
#include "db/valores.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/erros.h"
#include "support/texto.h"

namespace borvan::fb {

namespace {

// Copying with memcpy reads a value at any alignment in the row buffer.
template <class T>
T LerValor(const unsigned char* APonteiro) {
  T valor;
  std::memcpy(&valor, APonteiro, sizeof valor);
  return valor;
}

// Holds 10^0 through 10^18, and KMaiorExpoente is the last index. Every lookup caps its exponent
// with std::min, which keeps the index inside the table.
constexpr int64_t KPotencias10[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000,
                                    10000000000000000,
                                    100000000000000000,
                                    1000000000000000000};
constexpr int KMaiorExpoente = 18;

// Text of a scaled integer: 125000 with scale -4 is "12.5000".
std::string TextoEscalado(int64_t AValor, int AEscala) {
  const bool negativo = AValor < 0;
  // Negating through uint64_t gives the right magnitude even for the most negative int64, where
  // plain negation would overflow.
  uint64_t absoluto = negativo ? 0 - static_cast<uint64_t>(AValor) : static_cast<uint64_t>(AValor);
  std::string digitos = std::to_string(absoluto);
  if (AEscala > 0) {
    // A positive scale appends zeros: 12 with scale 2 gives "1200".
    digitos.append(static_cast<size_t>(AEscala), '0');
  } else if (AEscala < 0) {
    const size_t decimais = static_cast<size_t>(-AEscala);
    // Padding keeps a digit before the point: 5 with scale -3 becomes "0005", then "0.005".
    if (digitos.size() <= decimais) digitos.insert(0, decimais + 1 - digitos.size(), '0');
    digitos.insert(digitos.size() - decimais, 1, '.');
  }
  return negativo ? "-" + digitos : digitos;
}

// Being [[noreturn]] lets the switches below end in ErroTipo without a return.
[[noreturn]] void ErroTipo(const TColuna& AColuna, const char* ALeitura) {
  throw EBorvanErro("Column " + AColuna.Nome + " (type " + std::to_string(AColuna.Tipo) +
                    ") cannot be read as " + ALeitura);
}

// Integer columns of any width, with their scale.
bool LerInteiro(const TColuna& AColuna, const unsigned char* AValor, int64_t& AResultado) {
  // True only for the three integer types. The scale is left for the caller to apply.
  switch (AColuna.Tipo) {
    case SQL_SHORT:
      AResultado = LerValor<int16_t>(AValor);
      return true;
    case SQL_LONG:
      AResultado = LerValor<int32_t>(AValor);
      return true;
    case SQL_INT64:
      AResultado = LerValor<int64_t>(AValor);
      return true;
    default:
      return false;
  }
}

std::string DoisDigitos(unsigned AValor) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%02u", AValor % 100);
  return texto;
}

std::string TextoData(ISC_DATE AData) {
  unsigned ano = 0, mes = 0, dia = 0;
  Util()->decodeDate(AData, &ano, &mes, &dia);
  char texto[16];
  // The moduli keep every field within its width, so the text fits the 16-byte buffer.
  std::snprintf(texto, sizeof texto, "%04u-%02u-%02u", ano % 10000, mes % 100, dia % 100);
  return texto;
}

std::string TextoHora(ISC_TIME AHora) {
  unsigned hora = 0, minuto = 0, segundo = 0, fracao = 0;
  Util()->decodeTime(AHora, &hora, &minuto, &segundo, &fracao);
  // The fraction of a second is decoded but left out of the text.
  return DoisDigitos(hora) + ":" + DoisDigitos(minuto) + ":" + DoisDigitos(segundo);
}

void DecodificarData(ISC_DATE AData, TDataHora& AResultado) {
  unsigned ano = 0, mes = 0, dia = 0;
  Util()->decodeDate(AData, &ano, &mes, &dia);
  AResultado.Ano = static_cast<int>(ano);
  AResultado.Mes = static_cast<int>(mes);
  AResultado.Dia = static_cast<int>(dia);
}

void DecodificarHora(ISC_TIME AHora, TDataHora& AResultado) {
  unsigned hora = 0, minuto = 0, segundo = 0, fracao = 0;
  Util()->decodeTime(AHora, &hora, &minuto, &segundo, &fracao);
  AResultado.Hora = static_cast<int>(hora);
  AResultado.Minuto = static_cast<int>(minuto);
  AResultado.Segundo = static_cast<int>(segundo);
  // The fraction is truncated, so 5678 becomes 567 ms.
  AResultado.Milissegundo = static_cast<int>(fracao / 10);  // fractions of 1/10000 s
}

bool EhTexto(const TColuna& AColuna) {
  return AColuna.Tipo == SQL_TEXT || AColuna.Tipo == SQL_VARYING;
}

// Stored text is handed out as it stands; only a column without
// character set whose bytes are not UTF-8 is read as Windows-1252.
std::string_view ComoUtf8(const TColuna& AColuna, std::string_view AVista, std::string& AConvertido) {
  // Text is returned untouched when the column has a character set or is already valid UTF-8. Only
  // otherwise does the view point into AConvertido.
  if (!AColuna.SemCharset() || EhUtf8Valido(AVista)) return AVista;
  AConvertido = Windows1252ParaUtf8(AVista);
  return AConvertido;
}

// A CHAR (right-trimmed) or VARCHAR value.
std::string_view TextoArmazenado(const TColuna& AColuna, const unsigned char* AValor,
                                 std::string& AConvertido) {
  const char* texto = reinterpret_cast<const char*>(AValor);
  if (AColuna.Tipo == SQL_VARYING) {
    // A VARCHAR value is a two-byte length followed by that many bytes.
    return ComoUtf8(AColuna, {texto + sizeof(uint16_t), LerValor<uint16_t>(AValor)}, AConvertido);
  }
  size_t tamanho = AColuna.Tamanho;
  while (tamanho > 0 && texto[tamanho - 1] == ' ') --tamanho;
  return ComoUtf8(AColuna, {texto, tamanho}, AConvertido);
}

// A number kept in a text column, blanks around allowed. An all-blank
// text reads as 0, like a null.
template <class T, class F>
T NumeroDoTexto(const TColuna& AColuna, const unsigned char* AValor, F AConverter) {
  std::string convertido;
  std::string texto(TextoArmazenado(AColuna, AValor, convertido));
  // Only spaces are trimmed; a tab left in the text makes parsing fail.
  const size_t inicio = texto.find_first_not_of(' ');
  if (inicio == std::string::npos) return T{};
  texto = texto.substr(inicio, texto.find_last_not_of(' ') + 1 - inicio);
  char* fim = nullptr;
  // errno is cleared so that only this call's ERANGE counts. fim at the start means no digits were
  // read, and anything after fim is trailing text, so "12a" throws.
  errno = 0;
  const T valor = AConverter(texto.c_str(), &fim);
  if (errno != 0 || fim == texto.c_str() || *fim != '\0') {
    throw EBorvanErro("Column " + AColuna.Nome + " value \"" + texto + "\" is not a number");
  }
  return valor;
}

// strtod held to decimal notation: the text ends for it where decimal
// notation ends, so hexadecimal, "inf" and "nan" are not numbers.
double DecimalDoTexto(const char* ATexto, char** AFim) {
  const double valor = std::strtod(ATexto, AFim);
  // Example: strtod reads all of "0x1A", but decimal notation ends at 'x', so AFim is pulled back
  // and NumeroDoTexto rejects the leftover. "inf" ends at the start and is rejected as having no
  // digits.
  const char* fimDecimal = ATexto + std::strspn(ATexto, "0123456789+-.eE");
  if (*AFim > fimDecimal) *AFim = const_cast<char*>(fimDecimal);
  return valor;
}

}  // namespace

std::vector<TColuna> DescreverColunas(Firebird::IMessageMetadata* AMeta, TStatus& AStatus) {
  // Each metadata call reports errors through the same AStatus.
  std::vector<TColuna> colunas(AMeta->getCount(&AStatus));
  for (unsigned i = 0; i < colunas.size(); ++i) {
    TColuna& coluna = colunas[i];
    coluna.Nome = AMeta->getAlias(&AStatus, i);
    // The low bit of a Firebird type code marks a nullable column. Clearing it lets the switches
    // compare against the plain SQL_* codes.
    coluna.Tipo = AMeta->getType(&AStatus, i) & ~1u;
    coluna.Escala = AMeta->getScale(&AStatus, i);
    coluna.Tamanho = AMeta->getLength(&AStatus, i);
    coluna.ConjuntoCaracteres = AMeta->getCharSet(&AStatus, i);
    coluna.Deslocamento = AMeta->getOffset(&AStatus, i);
    coluna.DeslocamentoNulo = AMeta->getNullOffset(&AStatus, i);
  }
  return colunas;
}

const unsigned char* ValorNaLinha(const TColuna& AColuna, const unsigned char* ALinha) {
  // A nonzero 16-bit null flag means null. Callers test for nullptr before handing the value to a
  // reader.
  if (LerValor<int16_t>(ALinha + AColuna.DeslocamentoNulo) != 0) return nullptr;
  return ALinha + AColuna.Deslocamento;
}

void LerBlob(Firebird::IAttachment* AAnexo, Firebird::ITransaction* ATransacao,
             const unsigned char* AId, std::string& ADestino) {
  // Emptying ADestino first means blob content is never appended to old text.
  ADestino.clear();
  Chamar([&] {
    TStatus status;
    ISC_QUAD id = LerValor<ISC_QUAD>(AId);
    TRef<Firebird::IBlob> blob(AAnexo->openBlob(&status, ATransacao, &id, 0, nullptr));
    char pedaco[16384];
    for (;;) {
      unsigned lidos = 0;
      // RESULT_OK means a whole segment was read. RESULT_SEGMENT means the segment was longer than
      // the buffer and continues on the next call. Any other result ends the loop.
      const int resultado = blob->getSegment(&status, sizeof pedaco, pedaco, &lidos);
      if (resultado != Firebird::IStatus::RESULT_OK &&
          resultado != Firebird::IStatus::RESULT_SEGMENT) {
        break;
      }
      ADestino.append(pedaco, lidos);
    }
    Encerrar(blob, [](Firebird::IBlob* b, TStatus* s) { b->close(s); });
  });
}

std::string_view Texto(const TColuna& AColuna, const unsigned char* AValor, std::string& AConvertido,
                       const TLeitorBlob& ABlob) {
  int64_t inteiro = 0;
  // Integer types of every width are handled first, with their scale: 12345 in a column of scale
  // -2 gives "123.45".
  if (LerInteiro(AColuna, AValor, inteiro)) {
    AConvertido = TextoEscalado(inteiro, AColuna.Escala);
    return AConvertido;
  }
  switch (AColuna.Tipo) {
    case SQL_TEXT:
    case SQL_VARYING:
      return TextoArmazenado(AColuna, AValor, AConvertido);
    case SQL_BLOB:
      ABlob.LerBlob(AValor, AConvertido);
      // The blob is read into AConvertido, and that buffer is then offered for conversion, so the
      // view refers to it in both cases.
      return ComoUtf8(AColuna, AConvertido, AConvertido);
    case SQL_TYPE_DATE:
      AConvertido = TextoData(LerValor<ISC_DATE>(AValor));
      return AConvertido;
    case SQL_TYPE_TIME:
      AConvertido = TextoHora(LerValor<ISC_TIME>(AValor));
      return AConvertido;
    case SQL_TIMESTAMP: {
      const auto momento = LerValor<ISC_TIMESTAMP>(AValor);
      AConvertido = TextoData(momento.timestamp_date) + " " + TextoHora(momento.timestamp_time);
      return AConvertido;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      char numero[32];
      // Single precision gets 7 significant digits and double gets 15.
      if (AColuna.Tipo == SQL_FLOAT) {
        std::snprintf(numero, sizeof numero, "%.7g", static_cast<double>(LerValor<float>(AValor)));
      } else {
        std::snprintf(numero, sizeof numero, "%.15g", LerValor<double>(AValor));
      }
      AConvertido = numero;
      return AConvertido;
    }
    case SQL_BOOLEAN:
      AConvertido = LerValor<FB_BOOLEAN>(AValor) ? "True" : "False";
      return AConvertido;
    default:
      ErroTipo(AColuna, "text");
  }
}

int32_t Inteiro(const TColuna& AColuna, const unsigned char* AValor) {
  int64_t inteiro = 0;
  if (!LerInteiro(AColuna, AValor, inteiro)) {
    if (AColuna.Tipo == SQL_BOOLEAN) return LerValor<FB_BOOLEAN>(AValor) ? 1 : 0;
    if (!EhTexto(AColuna)) ErroTipo(AColuna, "an integer");
    inteiro = NumeroDoTexto<int64_t>(AColuna, AValor, [](const char* p, char** f) {
      return static_cast<int64_t>(std::strtoll(p, f, 10));
    });
  }
  if (AColuna.Escala < 0) {
    // A scaled column is an integer only when the stored value has no
    // fraction; truncating it would silently change the value.
    const int64_t divisor = KPotencias10[std::min(-AColuna.Escala, KMaiorExpoente)];
    // Example: 12500 at scale -2 gives 125, while 12550 throws, shown as "125.50".
    if (inteiro % divisor != 0) {
      throw EBorvanErro("Column " + AColuna.Nome + " value " +
                        TextoEscalado(inteiro, AColuna.Escala) + " is not an integer");
    }
    inteiro /= divisor;
  }
  // The range check comes after scaling, so an INT64 column passes whenever its scaled value fits.
  if (inteiro < std::numeric_limits<int32_t>::min() ||
      inteiro > std::numeric_limits<int32_t>::max()) {
    throw EBorvanErro("Column " + AColuna.Nome + " value " + std::to_string(inteiro) +
                      " does not fit a 32-bit integer");
  }
  return static_cast<int32_t>(inteiro);
}

double Decimal(const TColuna& AColuna, const unsigned char* AValor) {
  int64_t inteiro = 0;
  if (LerInteiro(AColuna, AValor, inteiro)) {
    if (AColuna.Escala >= 0) {
      // A nonnegative scale multiplies: 7 with scale 2 gives 700.0.
      return static_cast<double>(inteiro) *
             static_cast<double>(KPotencias10[std::min(AColuna.Escala, KMaiorExpoente)]);
    }
    int decimais = -AColuna.Escala;
    if (decimais > 4) {
      // Amounts carry four decimals: round the rest half away from zero.
      const int64_t divisor = KPotencias10[std::min(decimais - 4, KMaiorExpoente)];
      const int64_t resto = inteiro % divisor;
      inteiro /= divisor;
      // Example: 1234567 at scale -6 gives divisor 100, resto 67 and inteiro 12345. Since 134 >=
      // 100 it rounds to 12346, so the result is 1.2346. Likewise -1234550 gives resto -50 and
      // becomes -1.2346.
      if (2 * (resto < 0 ? -resto : resto) >= divisor) inteiro += resto < 0 ? -1 : 1;
      decimais = 4;
    }
    // One correctly rounded division: 125000 / 10^4 is exactly the double
    // nearest 12.5.
    return static_cast<double>(inteiro) / static_cast<double>(KPotencias10[decimais]);
  }
  switch (AColuna.Tipo) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      const double numero =
          AColuna.Tipo == SQL_FLOAT ? LerValor<float>(AValor) : LerValor<double>(AValor);
      // Beyond the range of four-decimal amounts the value is kept as is.
      if (!std::isfinite(numero) || std::fabs(numero) >= 9e14) return numero;
      // Rounds to four decimals, so 0.12345678 becomes 0.1235.
      return std::round(numero * 10000.0) / 10000.0;
    }
    case SQL_TEXT:
    case SQL_VARYING:
      // DecimalDoTexto limits parsing to decimal notation, so hexadecimal, "inf" and "nan" throw.
      return NumeroDoTexto<double>(AColuna, AValor, DecimalDoTexto);
    default:
      ErroTipo(AColuna, "a decimal");
  }
}

TDataHora DataHora(const TColuna& AColuna, const unsigned char* AValor) {
  // DATE sets only the date fields and TIME only the time fields; the rest keep TDataHora's
  // initial values.
  TDataHora resultado;
  switch (AColuna.Tipo) {
    case SQL_TYPE_DATE:
      DecodificarData(LerValor<ISC_DATE>(AValor), resultado);
      break;
    case SQL_TYPE_TIME:
      DecodificarHora(LerValor<ISC_TIME>(AValor), resultado);
      break;
    case SQL_TIMESTAMP: {
      const auto momento = LerValor<ISC_TIMESTAMP>(AValor);
      DecodificarData(momento.timestamp_date, resultado);
      DecodificarHora(momento.timestamp_time, resultado);
      break;
    }
    default:
      ErroTipo(AColuna, "a date");
  }
  return resultado;
}

}  // namespace borvan::fb
