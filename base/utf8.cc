#include "base/utf8.h"

namespace borvan {

size_t DecodificarUtf8(std::string_view ATexto, size_t AInicio, char32_t& ACodigo) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(ATexto[i]); };
  const unsigned char b0 = byte(AInicio);
  if (b0 < 0x80) {
    ACodigo = b0;
    return 1;
  }
  size_t tamanho;
  unsigned char minimo = 0x80, maximo = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    tamanho = 2;
    ACodigo = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    tamanho = 3;
    ACodigo = b0 & 0x0F;
    if (b0 == 0xE0) minimo = 0xA0;  // overlong
    if (b0 == 0xED) maximo = 0x9F;  // UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    tamanho = 4;
    ACodigo = b0 & 0x07;
    if (b0 == 0xF0) minimo = 0x90;  // overlong
    if (b0 == 0xF4) maximo = 0x8F;  // beyond U+10FFFF
  } else {
    // A continuation byte, an overlong lead (C0, C1) or F5..FF.
    ACodigo = KUtf8Invalido;
    return 1;
  }
  for (size_t k = 1; k < tamanho; ++k) {
    const size_t i = AInicio + k;
    const unsigned char inferior = k == 1 ? minimo : 0x80;
    const unsigned char superior = k == 1 ? maximo : 0xBF;
    if (i >= ATexto.size() || byte(i) < inferior || byte(i) > superior) {
      ACodigo = KUtf8Invalido;
      return k;
    }
    ACodigo = (ACodigo << 6) | (byte(i) & 0x3F);
  }
  return tamanho;
}

void AcrescentarUtf8(std::string& ADestino, char32_t ACodigo) {
  if (ACodigo < 0x80) {
    ADestino.push_back(static_cast<char>(ACodigo));
  } else if (ACodigo < 0x800) {
    ADestino.push_back(static_cast<char>(0xC0 | (ACodigo >> 6)));
    ADestino.push_back(static_cast<char>(0x80 | (ACodigo & 0x3F)));
  } else if (ACodigo < 0x10000) {
    ADestino.push_back(static_cast<char>(0xE0 | (ACodigo >> 12)));
    ADestino.push_back(static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F)));
    ADestino.push_back(static_cast<char>(0x80 | (ACodigo & 0x3F)));
  } else {
    ADestino.push_back(static_cast<char>(0xF0 | (ACodigo >> 18)));
    ADestino.push_back(static_cast<char>(0x80 | ((ACodigo >> 12) & 0x3F)));
    ADestino.push_back(static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F)));
    ADestino.push_back(static_cast<char>(0x80 | (ACodigo & 0x3F)));
  }
}

bool EhUtf8Valido(std::string_view ATexto) {
  for (size_t i = 0; i < ATexto.size();) {
    // ASCII runs are the common case: skip them without decoding.
    if (static_cast<unsigned char>(ATexto[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t codigo;
    i += DecodificarUtf8(ATexto, i, codigo);
    if (codigo == KUtf8Invalido) return false;
  }
  return true;
}

}  // namespace borvan
