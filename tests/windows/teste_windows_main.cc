// The Windows platform tests, and the child modes the tests start this
// same executable in.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwchar>

#include <string>

#include "platform/texto_windows.h"
#include "tests/windows/teste_windows.h"

int main(int argc, char** argv) {
  using namespace borvan::teste;
  if (argc >= 2 && std::string(argv[1]) == "--ambiente-filho") return ExecutarFilhoAmbiente();
  if (argc == 3 && std::string(argv[1]) == "--requisitar") return Requisitar(argv[2]);
  // Paths in UTF-16: the narrow arguments lose what the code page lacks.
  if (argc == 4 && std::string(argv[1]) == "--segurar-arquivo") {
    int quantidade = 0;
    wchar_t** largos = ::CommandLineToArgvW(::GetCommandLineW(), &quantidade);
    const int codigo = quantidade == 4 ? SegurarArquivo(largos[2], std::wcstoul(largos[3], nullptr, 10)) : 2;
    ::LocalFree(largos);
    return codigo;
  }
  if (argc == 3 && std::string(argv[1]) == "--confiar-certificado") {
    int quantidade = 0;
    wchar_t** largos = ::CommandLineToArgvW(::GetCommandLineW(), &quantidade);
    const int codigo = quantidade == 3 ? ConfiarCertificado(largos[2]) : 2;
    ::LocalFree(largos);
    return codigo;
  }
  if (argc == 4 && std::string(argv[1]) == "--mensagens-eventos") {
    int quantidade = 0;
    wchar_t** largos = ::CommandLineToArgvW(::GetCommandLineW(), &quantidade);
    const int codigo = quantidade == 4 ? MensagensEventos(largos[2], borvan::Utf8(largos[3])) : 2;
    ::LocalFree(largos);
    return codigo;
  }
  if (ExecutavelDoTeste().filename() == KNomeServico) return ExecutarServicoTeste();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
