#include "support/json.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/erros.h"
#include "base/utf8.h"

namespace borvan {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// Code points from here upward go out as \uXXXX in Send bodies.
constexpr uint32_t InicioEscapeSend = 0x20AC;

// For each ASCII byte: 0 = written as it is, 'u' = \u00XX, otherwise the
// letter after the reverse solidus.
constexpr std::array<char, 128> TabelaAscii = [] {
  std::array<char, 128> tabela{};
  for (int i = 0; i < 0x20; ++i) tabela[i] = 'u';
  tabela['"'] = '"';
  tabela['\\'] = '\\';
  tabela['/'] = '/';
  tabela['\b'] = 'b';
  tabela['\t'] = 't';
  tabela['\n'] = 'n';
  tabela['\f'] = 'f';
  tabela['\r'] = 'r';
  return tabela;
}();

void EscreverU(std::string& ADestino, uint32_t AUnidade) {
  const char texto[6] = {'\\', 'u', Hex[(AUnidade >> 12) & 0xF], Hex[(AUnidade >> 8) & 0xF], Hex[(AUnidade >> 4) & 0xF],
                         Hex[AUnidade & 0xF]};
  ADestino.append(texto, sizeof texto);
}

void EscreverCodigoEscapado(std::string& ADestino, uint32_t ACodigo) {
  if (ACodigo > 0xFFFF) {
    const uint32_t resto = ACodigo - 0x10000;
    EscreverU(ADestino, 0xD800 | (resto >> 10));
    EscreverU(ADestino, 0xDC00 | (resto & 0x3FF));
  } else {
    EscreverU(ADestino, ACodigo);
  }
}

void EscreverDecimalEm(std::string& ADestino, double AValor) {
  // NaN, both infinities and both zeros are all written as 0.
  if (!std::isfinite(AValor) || AValor == 0) {
    ADestino.push_back('0');
    return;
  }
  // 15 significant digits, correctly rounded: "-d.dddddddddddddde+XX".
  char cientifico[32];
  // Precision 14 after the point is 15 significant digits; 32 bytes hold the longest form, such as
  // "-1.23456789012345e+308".
  const auto resultado = std::to_chars(cientifico, cientifico + sizeof cientifico, AValor,
                                       std::chars_format::scientific, 14);
  const char* p = cientifico;
  const char* const fim = resultado.ptr;
  if (*p == '-') {
    ADestino.push_back('-');
    ++p;
  }
  char digitos[16];
  size_t quantos = 0;
  for (; p < fim && *p != 'e'; ++p) {
    if (*p != '.') digitos[quantos++] = *p;
  }
  int expoente = 0;
  // from_chars does not accept a leading '+', so it is skipped; trailing zeros of the mantissa are
  // then dropped, keeping at least one digit.
  std::from_chars(p + 1 + (p[1] == '+'), fim, expoente);
  while (quantos > 1 && digitos[quantos - 1] == '0') --quantos;

  // Positional layout: the first `inteiros` digits stand before the point.
  const int inteiros = expoente + 1;
  // e.g. 0.001 gives digits "1" and exponent -3, so inteiros is -2 and the text is "0.001"; 1234.5
  // gives "12345" and exponent 3, so "1234.5"; 1e20 gives "1" followed by 20 zeros.
  if (inteiros <= 0) {
    ADestino.append("0.");
    ADestino.append(static_cast<size_t>(-inteiros), '0');
    ADestino.append(digitos, quantos);
  } else if (static_cast<size_t>(inteiros) >= quantos) {
    ADestino.append(digitos, quantos);
    ADestino.append(static_cast<size_t>(inteiros) - quantos, '0');
  } else {
    ADestino.append(digitos, static_cast<size_t>(inteiros));
    ADestino.push_back('.');
    ADestino.append(digitos + inteiros, quantos - static_cast<size_t>(inteiros));
  }
}

}  // namespace

TJsonEscritor::TJsonEscritor(TEscapeJson AEscape) : FEscape(AEscape) {}

// No comma right after a key, none at top level, none before a container's first item; a comma
// before every later one.
void TJsonEscritor::Separar() {
  if (FAposNome) {
    FAposNome = false;
    return;
  }
  if (FPrimeiro.empty()) return;
  if (FPrimeiro.back()) {
    FPrimeiro.back() = false;
  } else {
    FTexto.push_back(',');
  }
}

void TJsonEscritor::IniciarObjeto() {
  Separar();
  FTexto.push_back('{');
  FPrimeiro.push_back(true);
}

void TJsonEscritor::FinalizarObjeto() {
  FTexto.push_back('}');
  // Only non-empty stacks are popped, so an extra finish leaves the stack empty rather than
  // failing.
  if (!FPrimeiro.empty()) FPrimeiro.pop_back();
}

void TJsonEscritor::IniciarArray() {
  Separar();
  FTexto.push_back('[');
  FPrimeiro.push_back(true);
}

void TJsonEscritor::FinalizarArray() {
  FTexto.push_back(']');
  if (!FPrimeiro.empty()) FPrimeiro.pop_back();
}

void TJsonEscritor::Nome(std::string_view ANome) {
  Separar();
  EscreverTexto(ANome);
  FTexto.push_back(':');
  FAposNome = true;
}

void TJsonEscritor::Texto(std::string_view AValor) {
  Separar();
  EscreverTexto(AValor);
}

// Appends another writer's finished text as a single value, without re-checking it.
void TJsonEscritor::Valor(const TJsonEscritor& AJson) {
  Separar();
  FTexto.append(AJson.FTexto);
}

void TJsonEscritor::Inteiro(int64_t AValor) {
  Separar();
  char texto[24];
  const auto resultado = std::to_chars(texto, texto + sizeof texto, AValor);
  FTexto.append(texto, resultado.ptr);
}

void TJsonEscritor::Decimal(double AValor) {
  Separar();
  EscreverDecimalEm(FTexto, AValor);
}

void TJsonEscritor::NumeroTexto(std::string_view ANome, std::string_view AValor) {
  // Validated before Nome so a rejected number leaves no key without a value behind it.
  if (!EhNumeroJson(AValor)) throw EBorvanErro("\"" + std::string(AValor) + "\" is not a JSON number");
  Nome(ANome);
  NumeroTexto(AValor);
}

void TJsonEscritor::Booleano(bool AValor) {
  Separar();
  FTexto.append(AValor ? "true" : "false");
}

void TJsonEscritor::NumeroTexto(std::string_view AValor) {
  if (!EhNumeroJson(AValor)) throw EBorvanErro("\"" + std::string(AValor) + "\" is not a JSON number");
  Separar();
  FTexto.append(AValor);
}

void TJsonEscritor::Limpar() {
  FTexto.clear();
  FPrimeiro.clear();
  FAposNome = false;
}

std::string TJsonEscritor::Extrair() {
  std::string texto = std::move(FTexto);
  FTexto.clear();  // a moved-from string is valid but unspecified
  Limpar();
  return texto;
}

void TJsonEscritor::EscreverTexto(std::string_view AValor) {
  FTexto.push_back('"');
  // Runs of bytes that go out unchanged are appended in one piece.
  size_t inicioTrecho = 0;
  size_t i = 0;
  const auto fecharTrecho = [&] { FTexto.append(AValor.data() + inicioTrecho, i - inicioTrecho); };
  while (i < AValor.size()) {
    const unsigned char byte = static_cast<unsigned char>(AValor[i]);
    if (byte < 0x80) {
      const char escape = TabelaAscii[byte];
      if (escape == 0) {
        ++i;
        continue;
      }
      fecharTrecho();
      if (escape == 'u') {
        EscreverU(FTexto, byte);
      } else {
        FTexto.push_back('\\');
        FTexto.push_back(escape);
      }
      inicioTrecho = ++i;
      continue;
    }
    char32_t codigo;
    // The returned length lets the loop step over the whole sequence, valid or not.
    const size_t tamanho = DecodificarUtf8(AValor, i, codigo);
    const bool invalido = codigo == KUtf8Invalido;
    // An invalid sequence becomes KSubstituto; when it is not escaped it is written as EF BF BD,
    // the UTF-8 of U+FFFD.
    if (invalido) codigo = KSubstituto;
    const bool escapar = FEscape == TEscapeJson::Send && codigo >= InicioEscapeSend;
    if (!invalido && !escapar) {
      i += tamanho;
      continue;
    }
    fecharTrecho();
    if (escapar) {
      EscreverCodigoEscapado(FTexto, codigo);
    } else {
      FTexto.append("\xEF\xBF\xBD");
    }
    i += tamanho;
    inicioTrecho = i;
  }
  fecharTrecho();
  FTexto.push_back('"');
}

// Follows the JSON number grammar over the whole text: optional minus, a single 0 or a run of
// digits, optional fraction, optional exponent. Empty text, "+1", "1.", "01" and ".5" all fail.
bool EhNumeroJson(std::string_view ATexto) {
  size_t i = 0;
  const size_t n = ATexto.size();
  const auto digito = [&](size_t k) { return k < n && ATexto[k] >= '0' && ATexto[k] <= '9'; };
  const auto digitos = [&] {
    const size_t inicio = i;
    while (digito(i)) ++i;
    return i > inicio;
  };
  if (i < n && ATexto[i] == '-') ++i;
  if (i < n && ATexto[i] == '0') {
    ++i;
  } else if (!digitos()) {
    return false;
  }
  if (i < n && ATexto[i] == '.') {
    ++i;
    if (!digitos()) return false;
  }
  if (i < n && (ATexto[i] == 'e' || ATexto[i] == 'E')) {
    ++i;
    if (i < n && (ATexto[i] == '+' || ATexto[i] == '-')) ++i;
    if (!digitos()) return false;
  }
  return i == n;
}

std::string FormatarDecimal(double AValor) {
  std::string texto;
  EscreverDecimalEm(texto, AValor);
  return texto;
}

}  // namespace borvan
