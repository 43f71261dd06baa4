// Stand-in steps for the service's passes: entities whose run of their own
// calls what the test says, with the step's number and cloud, so that a
// test sees the order of the steps, what each saw, and what a failing step
// does to the rest of its pass.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "sync/entidades.h"

namespace borvan::teste {

// APasso counts from 1, in each pass.
using TRodarPasso = std::function<void(TSincronizador& ASincronizador, int APasso, TNuvem ANuvem)>;

// While it lives, the stand-ins call ARodar. One at a time.
class TPassosFalsos {
 public:
  static constexpr size_t KMaximo = 12;

  explicit TPassosFalsos(TRodarPasso ARodar);
  ~TPassosFalsos();
  TPassosFalsos(const TPassosFalsos&) = delete;
  TPassosFalsos& operator=(const TPassosFalsos&) = delete;

  // Stand-in steps 1 to AQuantidade (at most KMaximo).
  std::vector<const TEntidade*> Primeiros(size_t AQuantidade) const;

 private:
  TRodarPasso FRodar;
};

}  // namespace borvan::teste
