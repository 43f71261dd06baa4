#include "support/texto.h"

#include "base/utf8.h"

namespace borvan {

namespace {

// 0x80..0x9F of Windows-1252; KSubstituto where the code page defines none.
constexpr char32_t Faixa80[32] = {
    0x20AC, KSubstituto, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030,      0x0160, 0x2039, 0x0152, KSubstituto, 0x017D, KSubstituto,  // 88-8F
    KSubstituto, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122,      0x0161, 0x203A, 0x0153, KSubstituto, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

std::string Windows1252ParaUtf8(std::string_view ATexto) {
  std::string resultado;
  resultado.reserve(ATexto.size() + ATexto.size() / 2);
  for (char c : ATexto) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      resultado.push_back(c);
    } else if (b < 0xA0) {
      AcrescentarUtf8(resultado, Faixa80[b - 0x80]);
    } else {
      AcrescentarUtf8(resultado, b);  // Latin-1 block, same code point
    }
  }
  return resultado;
}

std::string TextoSemCharsetParaUtf8(std::string_view ATexto) {
  if (EhUtf8Valido(ATexto)) return std::string(ATexto);
  return Windows1252ParaUtf8(ATexto);
}

std::string MaiusculasAscii(std::string ATexto) {
  for (char& c : ATexto)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ATexto;
}

std::string ResumoUmaLinha(const std::string& ATexto, size_t AMaximo) {
  std::string resumo;
  for (char c : ATexto) {
    if (static_cast<unsigned char>(c) < 32 || c == ' ') {
      if (!resumo.empty() && resumo.back() != ' ') resumo += ' ';
    } else {
      resumo += c;
    }
  }
  while (!resumo.empty() && resumo.back() == ' ') resumo.pop_back();
  if (resumo.size() <= AMaximo) return resumo;
  size_t corte = AMaximo;
  while (corte > 0 && (static_cast<unsigned char>(resumo[corte]) & 0xC0) == 0x80) --corte;
  return resumo.substr(0, corte) + "…";
}

}  // namespace borvan
