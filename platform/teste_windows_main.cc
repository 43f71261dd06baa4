// The Windows platform tests, and the child modes the tests start this
// same executable in.
#include <gtest/gtest.h>

#include <string>

#include "platform/teste_windows.h"

int main(int argc, char** argv) {
  using namespace borvan::teste;
  if (argc >= 2 && std::string(argv[1]) == "--ambiente-filho") return ExecutarFilhoAmbiente();
  if (ExecutavelDoTeste().filename() == KNomeServico) return ExecutarServicoTeste();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
