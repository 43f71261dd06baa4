#include "platform/texto_windows.h"

#include <string>

#include "base/utf8.h"

namespace borvan {

std::wstring Utf16(std::string_view ATexto) {
  std::wstring resultado;
  resultado.reserve(ATexto.size());
  for (size_t i = 0; i < ATexto.size();) {
    char32_t codigo;
    i += DecodificarUtf8(ATexto, i, codigo);
    if (codigo == KUtf8Invalido) codigo = KSubstituto;
    if (codigo >= 0x10000) {
      codigo -= 0x10000;
      resultado += static_cast<wchar_t>(0xD800 + (codigo >> 10));
      resultado += static_cast<wchar_t>(0xDC00 + (codigo & 0x3FF));
    } else {
      resultado += static_cast<wchar_t>(codigo);
    }
  }
  return resultado;
}

std::string Utf8(std::wstring_view ATexto) {
  std::string resultado;
  resultado.reserve(ATexto.size());
  for (size_t i = 0; i < ATexto.size(); ++i) {
    char32_t codigo = static_cast<char16_t>(ATexto[i]);
    if (codigo >= 0xD800 && codigo <= 0xDBFF && i + 1 < ATexto.size() &&
        ATexto[i + 1] >= 0xDC00 && ATexto[i + 1] <= 0xDFFF) {
      codigo = 0x10000 + ((codigo - 0xD800) << 10) + (static_cast<char16_t>(ATexto[i + 1]) - 0xDC00);
      ++i;
    } else if (codigo >= 0xD800 && codigo <= 0xDFFF) {
      codigo = KSubstituto;
    }
    AcrescentarUtf8(resultado, codigo);
  }
  return resultado;
}

std::string Utf8DeAnsi(std::string_view ATexto) {
  if (ATexto.empty()) return "";
  const int tamanho = ::MultiByteToWideChar(CP_ACP, 0, ATexto.data(), static_cast<int>(ATexto.size()), nullptr, 0);
  if (tamanho <= 0) return "";
  std::wstring largo(static_cast<size_t>(tamanho), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ATexto.data(), static_cast<int>(ATexto.size()), largo.data(), tamanho);
  return Utf8(largo);
}

std::string MensagemSistema(DWORD ACodigo) {
  wchar_t* texto = nullptr;
  const DWORD tamanho = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      ACodigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring mensagem;
  if (tamanho > 0 && texto != nullptr) mensagem.assign(texto, tamanho);
  if (texto != nullptr) ::LocalFree(texto);
  // The system ends its messages with a line break; the log wants one line.
  for (wchar_t& c : mensagem)
    if (c == L'\r' || c == L'\n') c = L' ';
  while (!mensagem.empty() && mensagem.back() == L' ') mensagem.pop_back();
  if (mensagem.empty()) return "erro do sistema " + std::to_string(ACodigo);
  return Utf8(mensagem);
}

std::wstring CaminhoModulo(HMODULE AModulo) {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD tamanho = ::GetModuleFileNameW(AModulo, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (tamanho == 0) return L"";
    // A path that filled the buffer may have been cut short.
    if (tamanho < caminho.size()) {
      caminho.resize(tamanho);
      return caminho;
    }
    caminho.resize(caminho.size() * 2);
  }
}

std::wstring DiretorioDe(const std::wstring& ACaminho) {
  const size_t barra = ACaminho.find_last_of(L"\\/");
  if (barra == std::wstring::npos) return L".";
  return ACaminho.substr(0, barra);
}

}  // namespace borvan
