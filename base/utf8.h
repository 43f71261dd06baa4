// The one UTF-8 codec of the project: every reader and writer of UTF-8
// (the JSON writer, the code-page helpers, letter case, the Windows wide
// strings) goes through it, so they all agree on what is valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace borvan {

// What DecodificarUtf8 yields for bytes that are not UTF-8.
inline constexpr char32_t KUtf8Invalido = 0xFFFFFFFF;
// U+FFFD, written in place of what cannot be decoded.
inline constexpr char32_t KSubstituto = 0xFFFD;

// Decodes the sequence that starts at ATexto[AInicio] (REQUIRES AInicio <
// ATexto.size()). Returns the number of bytes it spans and sets ACodigo to
// the code point; for an invalid sequence (stray continuation byte,
// truncation, overlong form, UTF-16 surrogate, beyond U+10FFFF) ACodigo is
// KUtf8Invalido and the span is its maximal valid prefix, at least 1.
size_t DecodificarUtf8(std::string_view ATexto, size_t AInicio, char32_t& ACodigo);

// Appends ACodigo as UTF-8. REQUIRES: ACodigo <= U+10FFFF and not a
// surrogate.
void AcrescentarUtf8(std::string& ADestino, char32_t ACodigo);

// Returns true iff ATexto is well-formed UTF-8. The empty text is valid.
bool EhUtf8Valido(std::string_view ATexto);

}  // namespace borvan
