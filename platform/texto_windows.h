// Internal to platform/: the program's UTF-8 text and the system's UTF-16,
// and the system's words for its error codes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace borvan {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Utf16(std::string_view ATexto);
// Unpaired surrogates become U+FFFD.
std::string Utf8(std::wstring_view ATexto);
// Text in the process's ANSI code page, as UTF-8.
std::string Utf8DeAnsi(std::string_view ATexto);

// The system's message for ACodigo (GetLastError and friends), one line;
// "erro do sistema N" when it has none.
std::string MensagemSistema(DWORD ACodigo);

// The full path of the running executable (or of AModulo), UTF-16.
std::wstring CaminhoModulo(HMODULE AModulo = nullptr);
// Everything before the last path separator of ACaminho.
std::wstring DiretorioDe(const std::wstring& ACaminho);

}  // namespace borvan
