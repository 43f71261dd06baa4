// Internal to platform/: owners of Windows handles, so every handle is
// closed on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace borvan {

// Owns one handle of type T, closed by TFechar; T{} means "none".
template <class T, class TFechar>
class TPosse {
 public:
  TPosse() = default;
  explicit TPosse(T AValor) : FValor(AValor) {}
  ~TPosse() { Fechar(); }
  TPosse(TPosse&& AOutra) noexcept : FValor(std::exchange(AOutra.FValor, T{})) {}
  TPosse& operator=(TPosse&& AOutra) noexcept {
    if (this != &AOutra) {
      Fechar();
      FValor = std::exchange(AOutra.FValor, T{});
    }
    return *this;
  }
  TPosse(const TPosse&) = delete;
  TPosse& operator=(const TPosse&) = delete;

  T Valor() const { return FValor; }
  explicit operator bool() const { return FValor != T{}; }
  void Fechar() {
    if (FValor != T{}) TFechar{}(FValor);
    FValor = T{};
  }

 private:
  T FValor{};
};

struct TFecharHandle {
  void operator()(HANDLE AHandle) const { ::CloseHandle(AHandle); }
};
struct TFecharChave {
  void operator()(HKEY AChave) const { ::RegCloseKey(AChave); }
};
struct TLiberarModulo {
  void operator()(HMODULE AModulo) const { ::FreeLibrary(AModulo); }
};

using THandle = TPosse<HANDLE, TFecharHandle>;
using TChaveRegistro = TPosse<HKEY, TFecharChave>;
using TModulo = TPosse<HMODULE, TLiberarModulo>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
inline THandle HandleArquivo(HANDLE AHandle) {
  return THandle(AHandle == INVALID_HANDLE_VALUE ? nullptr : AHandle);
}

}  // namespace borvan
