#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/erros.h"
#include "platform/firebird.h"
#include "tests/windows/teste_windows.h"

namespace borvan {
namespace {

namespace fs = std::filesystem;

// Without fbclient.dll the failure names it; once the library is beside
// the executable the next call loads it (a failure is never cached).
TEST(FirebirdWindows, BibliotecaAusenteNomeadaEDepoisCarregada) {
  const fs::path aoLado = teste::ExecutavelDoTeste().parent_path() / L"fbclient.dll";
  // A copy left by an earlier run is not loaded yet; copies of a read-only
  // original are read-only too.
  std::error_code erro;
  fs::permissions(aoLado, fs::perms::owner_write, fs::perm_options::add, erro);
  fs::remove(aoLado, erro);
  ASSERT_FALSE(fs::exists(aoLado));
  if (::SearchPathW(nullptr, L"fbclient.dll", nullptr, 0, nullptr, nullptr) != 0)
    GTEST_SKIP() << "fbclient.dll está no caminho de busca do sistema";

  try {
    MestreFirebird();
    FAIL() << "sem fbclient.dll a carga deveria falhar";
  } catch (const EBancoDados& falha) {
    EXPECT_NE(std::string(falha.what()).find("fbclient.dll"), std::string::npos) << falha.what();
  }

  fs::copy_file(BORVAN_FBCLIENT_DLL, aoLado, fs::copy_options::overwrite_existing);
  Firebird::IMaster* mestre = MestreFirebird();
  ASSERT_NE(mestre, nullptr);
  EXPECT_NE(mestre->getUtilInterface(), nullptr);
  EXPECT_EQ(MestreFirebird(), mestre);
}

}  // namespace
}  // namespace borvan
